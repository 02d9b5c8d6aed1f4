#include "UI/Controls/SectionHeader.h"

#include "UI/Controls/SectionHeaderLabel.h"
#include "UI/Design/SystemFont.h"

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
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
