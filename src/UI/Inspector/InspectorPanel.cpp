/*
 * Ties clip fields to controls in both directions. addNumberRow() and addFlagSwitch() build a
 * control from an accessor and remember the pair; a user change sends a mutation that assigns
 * through the accessor, and setClip() walks the remembered pairs to show the stored values again.
 */
#include "UI/Inspector/InspectorPanel.h"

#include "UI/Controls/ToggleSwitch.h"

#include <QVBoxLayout>

namespace {

// A field read through its accessor; the accessor hands out a place to assign, which is
// never assigned here.
template <class Field>
auto readField(Field field, const Clip& clip)
{
    // The plain auto return type copies the value, so no reference into the const clip leaves this
    // function.
    return field(const_cast<Clip&>(clip));
}

} // namespace

InspectorPanel::InspectorPanel(ClipUpdate onUpdate, QWidget* parent)
    : QWidget(parent)
    , onUpdate_(std::move(onUpdate))
    , column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
}

void InspectorPanel::onUpdate(const ClipMutation& mutation) const
{
    // A panel built with an empty callback drops the change; calling an empty std::function would
    // throw.
    if (onUpdate_)
        onUpdate_(mutation);
}

void InspectorPanel::setClip(const Clip& clip)
{
    for (const auto& [row, field] : numbers_)
        row->setValue(readField(field, clip));
    for (const auto& [toggle, field] : flags_)
        toggle->setChecked(readField(field, clip));
}

SliderRow* InspectorPanel::addNumberRow(ProjectSession& session, const Clip& clip, const NumberRow& row)
{
    // Copied because row may be a temporary that is gone when the slider calls back.
    const NumberField field = row.field;
    SliderRow* made = sliderRow(session, row.label, readField(field, clip), row.range, row.unit, row.undoName, [this, field](double value) {
        onUpdate([field, value](Clip& changed) { field(changed) = value; });
    });
    column_->addWidget(made);
    numbers_.emplace_back(made, field);
    return made;
}

ToggleSwitch* InspectorPanel::addFlagSwitch(const Clip& clip, const QString& label, FlagField field)
{
    auto* toggle = new ToggleSwitch(label);
    toggle->setChecked(readField(field, clip));
    connect(toggle, &ToggleSwitch::clicked, this, [this, field](bool on) {
        onUpdate([field, on](Clip& changed) { field(changed) = on; });
    });
    column_->addWidget(toggle);
    flags_.emplace_back(toggle, field);
    return toggle;
}
