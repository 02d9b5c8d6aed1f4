#pragma once

#include "Math/NormalizedGeometry.h"
#include "UI/Inspector/InspectorPanel.h"

#include <array>
#include <string_view>

class QAbstractButton;
class QLabel;
class ColorWell;
class SegmentedControl;
class ToggleSwitch;

// The Camera tab: the bubble's switch, its size, shape, place on a 3 × 3 grid of preset
// positions, border width and mirroring. Every control stays usable while the camera is
// off; only the two slider rows record undo steps.
class CameraInspector final : public InspectorPanel {
public:
    // One preset place of the grid: the point, its two-letter code, its label's key and text.
    struct GridPosition {
        NormalizedPoint point;
        std::string_view code;
        std::string_view labelKey;
        std::string_view englishLabel;
    };
    // Row by row from the top left.
    static const std::array<GridPosition, 9>& gridPositions();
    // The label of a grid code ("MC" → "Middle Center"); any other text comes back unchanged.
    static QString positionLabel(const QString& code);
    // A cell is selected when both coordinates lie strictly within 0.01 of its point.
    static bool isAt(NormalizedPoint stored, NormalizedPoint cell);

    CameraInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);

    void setClip(const Clip& clip) override;

    ColorWell* borderColorWell() const { return borderColor_; }
    ToggleSwitch* shadowSwitch() const { return shadow_; }
    ToggleSwitch* showSwitch() const { return show_; }

private:
    ToggleSwitch* show_ = nullptr;
    QLabel* noCameraNote_ = nullptr;   // shown for a clip recorded without a camera
    SegmentedControl* shape_;
    ColorWell* borderColor_ = nullptr;
    ToggleSwitch* shadow_ = nullptr;
    std::array<QAbstractButton*, 9> cells_{};
};
