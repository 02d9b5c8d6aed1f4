/*
 * Speaks a text by renaming a zero-size label and raising an alert on it.
 */
#include "UI/Accessibility/Announcer.h"

#include <QAccessible>
#include <QLabel>

AccessibleAnnouncer::AccessibleAnnouncer(QWidget& host)
{
    auto* label = new QLabel(&host);
    label->setObjectName(QStringLiteral("announcement"));
    label->setFixedSize(0, 0);
    label_ = label;
}

void AccessibleAnnouncer::announce(const QString& text)
{
    // The host owns the label, so this pointer turns null once the host deletes it.
    if (!label_)
        return;
    label_->setAccessibleName(text);
    QAccessibleEvent alert(label_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
