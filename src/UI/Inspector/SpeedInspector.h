#pragma once

#include "UI/Inspector/InspectorPanel.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class SpeedRampCurve;
class ToggleSwitch;

// The Speed tab: the clip's speed as a status text and an undoable slider, and its speed
// ramp: a switch that makes a flat ramp over the source range (or removes the ramp), the
// ramp's curve and keyframes with a delete button each, and three presets that replace the
// whole ramp. Only the slider records undo steps; deletes ask nothing, keys are stored as
// given (unclamped), and every key made here eases cinematically.
class SpeedInspector final : public InspectorPanel {
public:
    SpeedInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);

    void setClip(const Clip& clip) override;

    QLabel* statusLabel() const { return status_; }
    // The ramp box; shown only while the ramp has keyframes.
    SpeedRampCurve* curve() const { return curve_; }
    // The shown rows of the ramp's keyframes, in stored order: time and speed texts, and
    // the row's delete button.
    struct KeyframeRow {
        QString time;
        QString speed;
        QAbstractButton* remove;
    };
    std::vector<KeyframeRow> keyframeRows() const;

private:
    struct PresetKey {
        double time;
        double speed;
    };
    void enableRamp();
    void disableRamp();
    void applyPreset(const std::vector<PresetKey>& keys);
    QWidget* keyframeRow(const Keyframe<double>& keyframe);

    Clip clip_;
    QLabel* status_;
    ToggleSwitch* rampSwitch_;
    QWidget* rampDetails_;
    SpeedRampCurve* curve_;
    QWidget* rows_;
    QVBoxLayout* rowsColumn_;
};
