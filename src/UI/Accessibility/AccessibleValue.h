#pragma once

#include <QString>

class QWidget;

// A button that states a value beside its name to screen readers ("On", "Export queue (2
// active)"), which Qt's own button interface has no room for. Such a button inherits this
// (after its QObject base) and announces each change of its value. Another widget that
// inherits it is heard as one group with that value (a row and its status).
class AccessibleValue {
public:
    // Screen readers ask such buttons for their value from then on, also while the button
    // is still being made.
    AccessibleValue();
    virtual ~AccessibleValue() = default;
    virtual QString accessibleValue() const = 0;

protected:
    // Tells screen readers that the value of `widget` (this object) changed.
    void announceAccessibleValue(QWidget& widget);
};
