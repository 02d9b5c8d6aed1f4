#pragma once

#include "UI/Inspector/InspectorPanel.h"

#include <array>
#include <filesystem>
#include <optional>

class FineSlider;
class QAbstractButton;
class QComboBox;
class QLabel;

// The Color tab: eight plain sliders (exposure, contrast, saturation, vibrance, white balance
// and tone), the look-up table menu of the built-in tables, a custom ".cube" file and the
// reset to the neutral grade. Nothing here records an undo step. A failed custom load is the
// panel's own state: it stays through slider and menu changes until a load succeeds or the
// grade is reset.
class ColorGradeInspector final : public InspectorPanel {
public:
    // The built-in tables are listed from `resources` each time the clip is shown.
    ColorGradeInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session, std::filesystem::path resources);

    void setClip(const Clip& clip) override;

    // The menu's entry for "no table"; never stored.
    static constexpr const char* noneValue = "__none__";

    // The readouts, without the locale: "%+.2f EV", "%.2f", "%+.2f" and the kelvin figure
    // 6500 − 2500 t rounded half away from zero with " K".
    static QString exposureReadout(double value);
    static QString factorReadout(double value);
    static QString signedReadout(double value);
    static QString kelvinReadout(double value);

    // The message of the last failed custom load; empty when none.
    QString loadError() const { return loadError_; }

private:
    struct GradeSlider {
        NumberField field;
        QString (*format)(double);
        FineSlider* slider;
        QLabel* readout;
    };
    void addGradeSlider(const QString& label, NumberField field, SliderRange range, QString (*format)(double));
    void chooseTable(int index);
    void loadCustomLUT();
    void resetGrade();
    void showLoadError();

    ProjectSession& session_;
    std::filesystem::path resources_;
    QString loadError_;
    QLabel* errorLine_;
    std::vector<GradeSlider> sliders_;
    QComboBox* tables_;
    QLabel* customLoaded_;
    QAbstractButton* reset_;
};
