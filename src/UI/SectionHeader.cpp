/*
 * Makes a section's small, faint, letter-spaced heading. The visible text is upper-cased, while
 * the accessible name keeps the title as given, so a screen reader does not get the capitals.
 */
#include "UI/SectionHeader.h"

#include "UI/Design/SystemFont.h"

#include <QLabel>

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = systemFont(TextRole::caption2, FontDesign::standard, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.4f));
    label->setPalette(palette);
    label->setAccessibleName(title);
    return label;
}
