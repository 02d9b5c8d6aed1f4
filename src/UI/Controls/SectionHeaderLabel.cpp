#include "UI/Controls/SectionHeaderLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class AccessibleSectionHeader final : public QAccessibleWidget {
public:
    explicit AccessibleSectionHeader(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
};

QAccessibleInterface* accessibleSectionHeader(const QString&, QObject* object)
{
    if (auto* label = dynamic_cast<SectionHeaderLabel*>(object))
        return new AccessibleSectionHeader(label);
    return nullptr;
}

// Passes `parent` through once the factory is installed, so the label's base is built after it.
QWidget* afterSectionHeaderAccessibility(QWidget* parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleSectionHeader);
        return true;
    }();
    (void)installed;
    return parent;
}

} // namespace

SectionHeaderLabel::SectionHeaderLabel(QWidget* parent) : QLabel(afterSectionHeaderAccessibility(parent)) {}
