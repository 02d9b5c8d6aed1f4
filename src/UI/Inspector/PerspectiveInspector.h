#pragma once

#include "UI/Inspector/InspectorPanel.h"

#include <array>

class FineSlider;
class QAbstractButton;
class QLabel;
class ToggleSwitch;

// The Perspective tab: a card with the 3D tilt switch and, while it is on, the two tilt
// sliders, the depth slider and "Reset Tilt". Every movement of a slider is written at
// once; each whole drag is one undo step.
class PerspectiveInspector final : public InspectorPanel {
public:
    PerspectiveInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);

    void setClip(const Clip& clip) override;

    // The readout: "+0.35" from 0 up, "-0.50" below.
    static QString readout(double value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct TiltSlider {
        FineSlider* slider;
        QLabel* readout;
        NumberField field;
    };
    TiltSlider addTiltSlider(QWidget* parent, const QString& label, NumberField field, SliderRange range);

    ProjectSession& session_;
    ToggleSwitch* enabled_;
    QWidget* tilt_;
    std::array<TiltSlider, 3> sliders_;
    QAbstractButton* reset_;
};
