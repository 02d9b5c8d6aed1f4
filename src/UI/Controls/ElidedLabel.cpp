/*
 * Fits plain text into a limited number of lines and paints them one below the other.
 * layoutLines() does the splitting for a given width; painting, the size hint and the height for a
 * width all go through it, so the space asked for matches what is drawn. Text and font changes ask
 * the layout to measure again, while a colour change just repaints.
 */
#include "UI/Controls/ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

ElidedLabel::ElidedLabel(int maxLines, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), maxLines_(std::max(maxLines, 1)), mode_(mode)
{
    // The Ignored width lets a layout make the label narrower or wider than its text without
    // regard to the size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QStringList ElidedLabel::layoutLines(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    if (text_.isEmpty() || width <= 0)
        return {};
    if (maxLines_ == 1)
        return {metrics.elidedText(text_, mode_, width)};

    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its own part, so the
        // ellipsis appears exactly when something is left over. With maxLines_ 2 this happens on
        // the second pass, when lines holds one entry.
        if (lines.size() + 1 == maxLines_) {
            lines << metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::shownLines() const { return layoutLines(width()); }

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text_), metrics.lineSpacing() * (maxLines_ == 1 ? 1 : std::max<int>(1, shownLines().size()))};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

int ElidedLabel::heightForWidth(int width) const
{
    // Empty text gives no lines but still keeps the height of one.
    return fontMetrics().lineSpacing() * std::max<int>(1, layoutLines(width).size());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_);
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
