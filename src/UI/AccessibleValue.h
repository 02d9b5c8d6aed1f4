#pragma once

#include <QString>

class QAbstractButton;

// A button that states a value beside its name to screen readers ("On", "Export queue (2
// active)"), which Qt's own button interface has no room for. Such a button inherits this
// (after its QObject base) and announces each change of its value.
class AccessibleValue {
public:
    // Screen readers ask such buttons for their value from then on, also while the button
    // is still being made.
    AccessibleValue();
    virtual ~AccessibleValue() = default;
    virtual QString accessibleValue() const = 0;

protected:
    // Tells screen readers that the value of `button` (this object) changed.
    void announceAccessibleValue(QAbstractButton& button);
};
