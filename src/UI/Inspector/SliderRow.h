#pragma once

#include "App/ProjectSession.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Inspector/SliderUnit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QSlider;

// The labelled slider of the inspector panels: the label and the readout above a slider
// that moves continuously between the bounds of its range. The row never keeps a value of
// its own: each value the user gives goes to onChange, and the row shows a new value when
// its owner calls setValue() with it.
//
// One whole drag is one gesture of the project session, so one undo step holding the
// project as it was when the drag began, named by the undo name or, without one, by the
// panel's change: a mouse press to its release, a key held on the focused slider with all
// its repeats, or one turn of the wheel on the focused slider (the wheel never moves a
// slider without focus, so scrolling a panel moves none). A drag that ends while another
// bundle is current records nothing, so that one project's snapshot is never undone into
// another.
class SliderRow : public QWidget {
    Q_OBJECT
public:
    SliderRow(ProjectSession& session, const QString& label, double value, SliderRange range, SliderUnit unit,
              std::optional<QString> undoName, std::function<void(double)> onChange, QWidget* parent = nullptr);
    ~SliderRow() override;

    double value() const { return value_; }
    // Shows another value and calls nothing; a slider under the user's hand keeps its handle
    // where the user holds it.
    void setValue(double value);
    QString label() const;
    QString readout() const;
    QSlider* slider() const;

private:
    SliderUnit unit_;
    std::function<void(double)> onChange_;
    double value_;
    QLabel* label_;
    QLabel* readout_;
    FineSlider* slider_;
};

// Makes each drag of `slider` (see FineSlider) one gesture of `session`, so one undo step,
// named `undoName` or, when it is empty, by the first change made during it.
void makeDragsOneStep(FineSlider& slider, ProjectSession& session, std::string undoName = {});

// The slider row the panels build.
SliderRow* sliderRow(ProjectSession& session, const QString& label, double value, SliderRange range, SliderUnit unit,
                     std::optional<QString> undoName, std::function<void(double)> onChange);
