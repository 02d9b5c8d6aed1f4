#pragma once

#include "UI/Inspector/InspectorPanel.h"

// The Audio tab: the system audio and microphone volumes (undoable slider rows up to
// 150 %) and the ducking and noise suppression switches the export's mix reads. A sound
// clip shows one Volume for its own sound and whether it ducks under the voice.
class AudioInspector final : public InspectorPanel {
public:
    AudioInspector(const Clip& clip, ClipUpdate onUpdate, AppState& appState);
};
