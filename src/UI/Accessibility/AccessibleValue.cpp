/*
 * Gives Qt an accessibility interface for widgets that also inherit AccessibleValue. Constructing
 * the first such object installs a factory, which wraps a matching widget when Qt asks for its
 * interface. The wrapper reads the value from the widget on each request and adds a press action
 * only if the widget is a button.
 */
#include "UI/Accessibility/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ValueButtonAccessible : public QAccessibleWidget {
public:
    ValueButtonAccessible(QWidget* widget, const AccessibleValue& value)
        : QAccessibleWidget(widget, qobject_cast<QAbstractButton*>(widget) != nullptr ? QAccessible::Button
                                                                                       : QAccessible::Grouping)
        , value_(value)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return value_.accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton*>(widget()) != nullptr)
            names << pressAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction() && qobject_cast<QAbstractButton*>(widget()) != nullptr)
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // Refers to the widget's own base object rather than a copy, so a query sees the current
    // value.
    const AccessibleValue& value_;
};

QAccessibleInterface* accessibleValueButton(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // The cross cast finds the mixin on a plain QObject pointer; nullptr lets Qt try its other
    // factories.
    if (auto* value = dynamic_cast<AccessibleValue*>(object); widget != nullptr && value != nullptr)
        return new ValueButtonAccessible(widget, *value);
    return nullptr;
}

} // namespace

AccessibleValue::AccessibleValue()
{
    // A function-local static, so the factory is installed once however many objects are made.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleValueButton);
        return true;
    }();
    (void)installed;
}

void AccessibleValue::announceAccessibleValue(QWidget& widget)
{
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(&widget, accessibleValue());
        QAccessible::updateAccessibility(&changed);
    }
}
