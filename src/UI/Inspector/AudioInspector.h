#pragma once

#include "UI/Inspector/InspectorPanel.h"

// The Audio tab: the system audio and microphone volumes (undoable slider rows up to
// 150 %) and the ducking and noise suppression switches the export's mix reads.
class AudioInspector final : public InspectorPanel {
public:
    AudioInspector(const Clip& clip, ClipUpdate onUpdate, AppState& appState);
};
