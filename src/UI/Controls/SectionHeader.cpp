#include "UI/Controls/SectionHeader.h"

#include "UI/Design/SystemFont.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

// A label that screen readers announce as a heading.
class SectionHeaderLabel final : public QLabel {
public:
    using QLabel::QLabel;
};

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

void installSectionHeaderAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleSectionHeader);
        return true;
    }();
    (void)installed;
}

} // namespace

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    installSectionHeaderAccessibility();
    // The text only once the label is whole: a text set while QLabel is being built asks
    // for its accessible interface too early, and a plain label's one would be kept.
    auto* label = new SectionHeaderLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(title.toUpper());
    QFont font = systemFont(TextRole::caption2, FontDesign::standard, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.4f));
    label->setPalette(palette);
    label->setAccessibleName(title);
    return label;
}
