/*
 * Makes Qt report a value and a press action for buttons that also inherit AccessibleValue. The
 * first such button installs a factory, and the interface it returns asks the button for its value
 * on each request.
 */
#include "UI/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ValueButtonAccessible : public QAccessibleWidget {
public:
    ValueButtonAccessible(QAbstractButton* button, const AccessibleValue& value)
        : QAccessibleWidget(button, QAccessible::Button), value_(value)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return value_.accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }

    void doAction(const QString& name) override
    {
        // The cast needs no check because the constructor accepts nothing but a QAbstractButton.
        if (name == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    const AccessibleValue& value_;
};

QAccessibleInterface* accessibleValueButton(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    // Both casts must succeed; for other objects nullptr leaves the choice to Qt's remaining
    // factories.
    if (auto* value = dynamic_cast<AccessibleValue*>(object); button != nullptr && value != nullptr)
        return new ValueButtonAccessible(button, *value);
    return nullptr;
}

} // namespace

AccessibleValue::AccessibleValue()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleValueButton);
        return true;
    }();
    (void)installed;
}

void AccessibleValue::announceAccessibleValue(QAbstractButton& button)
{
    // Spares computing the value and building the event while accessibility is not in use.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(&button, accessibleValue());
        QAccessible::updateAccessibility(&changed);
    }
}
