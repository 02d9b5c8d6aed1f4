#pragma once

#include "Document/Clip.h"
#include "UI/Inspector/SliderRow.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class ToggleSwitch;

// A change of one clip, made in place on a copy.
using ClipMutation = std::function<void(Clip&)>;
// The inspector's way of writing a change into the selected clip of the open project.
using ClipUpdate = std::function<void(const ClipMutation&)>;

// The panel of one inspector tab. It is built with a copy of the selected clip and the
// host's update action, and never touches the bundle itself: every change is one call of
// onUpdate() made on a user action, so showing or refreshing a panel writes nothing.
// After each change the host shows the stored clip again through setClip(); a panel keeps
// its own view state across those calls.
class InspectorPanel : public QWidget {
public:
    // The controls show this clip; nothing is written. Shows the numbers and flags added
    // with addNumberRow() and addFlagSwitch().
    virtual void setClip(const Clip& clip);
    // Whether this panel's rows are the ones `clip` has (a panel laid out for one kind of
    // clip shows no other: the host makes a new one).
    virtual bool showsRowsOf(const Clip& /*clip*/) const { return true; }

protected:
    explicit InspectorPanel(ClipUpdate onUpdate, QWidget* parent = nullptr);

    void onUpdate(const ClipMutation& mutation) const;
    // The panel's column: leading-aligned, 16 apart.
    QVBoxLayout& column() const { return *column_; }

    // One number or flag of a clip, as a place to read and assign.
    using NumberField = double& (*)(Clip&);
    using FlagField = bool& (*)(Clip&);

    struct NumberRow {
        QString label;
        NumberField field;
        SliderRange range;
        SliderUnit unit;
        std::optional<QString> undoName;
    };
    // Appends a slider row showing the clip's number; each value the user gives is assigned
    // to that field alone, unclamped.
    SliderRow* addNumberRow(ProjectSession& session, const Clip& clip, const NumberRow& row);
    // Appends a switch showing the clip's flag; a flip assigns that field alone.
    ToggleSwitch* addFlagSwitch(const Clip& clip, const QString& label, FlagField field);

private:
    ClipUpdate onUpdate_;
    QVBoxLayout* column_;
    std::vector<std::pair<SliderRow*, NumberField>> numbers_;
    std::vector<std::pair<ToggleSwitch*, FlagField>> flags_;
};
