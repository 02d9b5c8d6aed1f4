#pragma once

#include "UI/Inspector/InspectorPanel.h"

#include <cstdint>

class QComboBox;
class QLabel;

// The Zoom tab: the automatic zoom switch, its level, zoom-in duration and minimum hold
// (undoable slider rows), the composition style, and how many keyframes the clip's zoom
// track holds. It never makes, changes or removes keyframes, and leaves the zoom-out
// duration and the generator's other settings alone.
class ZoomInspector final : public InspectorPanel {
public:
    ZoomInspector(const Clip& clip, ClipUpdate onUpdate, AppState& appState);

    void setClip(const Clip& clip) override;

    // The count line: the catalogue's format with the count in it.
    static QString keyframeCountText(std::int64_t count);

private:
    QComboBox* composition_;
    QLabel* keyframeCount_;
};
