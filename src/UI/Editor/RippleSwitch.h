#pragma once

#include "UI/Accessibility/AccessibleValue.h"

#include <QAbstractButton>

// The ripple switch: the two arrows and "Ripple" on a small rounded plate, lit in the
// primary colour while ripple editing is on.
class RippleSwitch : public QAbstractButton, public AccessibleValue {
public:
    explicit RippleSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    QString accessibleValue() const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr int iconSize = 12;
    static QFont textFont();

    bool on_ = true;
    bool shown_ = false;   // the tooltip and value were set once
};
