/*
 * Keeps two ranges apart: the spin box's own, which showValue() widens to fit an outside value,
 * and lowest_ to highest_, which stepping obeys.
 */
#include "UI/Controls/Stepper.h"

#include "UI/Localization/LocalizedText.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

Stepper::Stepper(int lowest, int highest, int step, std::string_view labelKey, QWidget* parent)
    : QSpinBox(parent), lowest_(lowest), highest_(highest)
{
    const QString label = localizedText(labelKey);
    const qsizetype mark = label.indexOf(QStringLiteral("%1"));
    setPrefix(label.left(mark));
    setSuffix(label.mid(mark + 2));
    setSingleStep(step);
    setRange(lowest, highest);
    lineEdit()->setReadOnly(true);
}

void Stepper::showValue(std::int64_t stored)
{
    const int value = static_cast<int>(
        std::clamp<std::int64_t>(stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Blocked before setRange(), which can itself move the old value and emit. With limits 0 to 10
    // and a stored 15 the range becomes 0 to 15, so setValue() keeps 15; a step down then lands on
    // 10.
    const QSignalBlocker quiet(this);
    setRange(std::min(lowest_, value), std::max(highest_, value));
    setValue(value);
}

void Stepper::stepBy(int steps)
{
    // Summed in 64 bits, so a large step count cannot overflow int before the clamp.
    const std::int64_t target = static_cast<std::int64_t>(value()) + static_cast<std::int64_t>(steps) * singleStep();
    setValue(static_cast<int>(std::clamp<std::int64_t>(target, lowest_, highest_)));
}

QAbstractSpinBox::StepEnabled Stepper::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value() < highest_)
        enabled |= StepUpEnabled;
    if (value() > lowest_)
        enabled |= StepDownEnabled;
    return enabled;
}
