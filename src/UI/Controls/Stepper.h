#pragma once

#include <QSpinBox>

#include <cstdint>
#include <string_view>

// A stepper over a range that shows any value it is given, also one outside the range
// (a stored setting), and never writes a value back until it is stepped; a step lands
// inside the range. Its label is a text of the string tables with "%1" where the value goes.
class Stepper final : public QSpinBox {
public:
    Stepper(int lowest, int highest, int step, std::string_view labelKey, QWidget* parent);

    // Shows the setting without announcing a change.
    void showValue(std::int64_t stored);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int lowest_;
    int highest_;
};
