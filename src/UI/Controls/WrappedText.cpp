/*
 * Measures and paints plain text through one QTextDocument. The size methods and paintEvent() all
 * go through layOut(), which changes the document's text width, so the document is left at the
 * width of whoever asked last. Each caller therefore lays out for its own width first and relies
 * on no earlier result.
 */
#include "UI/Controls/WrappedText.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <cmath>

namespace {

// Called by Qt for objects of other classes too; a null result lets it go on to the other
// factories.
QAccessibleInterface* accessibleWrappedText(const QString&, QObject* object)
{
    auto* text = qobject_cast<WrappedText*>(object);
    if (text == nullptr)
        return nullptr;
    return new QAccessibleWidget(text, text->role() == WrappedText::Role::heading ? QAccessible::Heading
                                                                                  : QAccessible::StaticText);
}

} // namespace

WrappedText::WrappedText(const QString& text, const QFont& font, const QColor& color, double lineSpacing, Role role,
                         QWidget* parent)
    : QWidget(parent), text_(text), lineSpacing_(lineSpacing), color_(color), role_(role)
{
    // A function-local static, so the factory is installed once, with the first WrappedText, and
    // not again for each widget.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleWrappedText);
        return true;
    }();
    (void)accessible;

    setFont(font);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The document's own margin would otherwise add to each measured size, on top of the contents
    // margins.
    document_.setDocumentMargin(0);
    document_.setDefaultFont(font);
    QTextOption option = document_.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);
    document_.setPlainText(text);
    applyLineSpacing();
}

void WrappedText::setText(const QString& text)
{
    text_ = text;
    setAccessibleName(text);
    document_.setPlainText(text);
    // setPlainText() builds new blocks without the line height, so the spacing has to be merged in
    // again.
    applyLineSpacing();
    updateGeometry();
    update();
}

void WrappedText::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = document_.defaultTextOption();
    option.setAlignment(alignment);
    document_.setDefaultTextOption(option);
    // Alignment moves lines within the width and leaves the measured size alone, so a repaint is
    // enough.
    update();
}

void WrappedText::applyLineSpacing()
{
    if (lineSpacing_ <= 0)
        return;
    QTextCursor all(&document_);
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spaced);
}

QSizeF WrappedText::layOut(int width) const
{
    const QMargins margins = contentsMargins();
    // A width of 200 with side margins of 10 lays the text out at 180, and the returned size adds
    // the 20 back. The floor of 0 matters when the margins exceed the width: a negative text width
    // would mean no wrapping.
    document_.setTextWidth(width < 0 ? -1.0 : std::max(0, width - margins.left() - margins.right()));
    return document_.size() + QSizeF(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int WrappedText::heightForWidth(int width) const
{
    // Rounded up, since dropping a fraction could cut the last line.
    return static_cast<int>(std::ceil(layOut(width).height()));
}

QSize WrappedText::sizeHint() const
{
    const QSizeF natural = layOut(-1);
    return {static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height()))};
}

// As narrow as one character and as low as one line: layouts ask heightForWidth for the rest.
QSize WrappedText::minimumSizeHint() const
{
    const QSizeF narrowest = layOut(0);
    const QSizeF widest = layOut(-1);
    return {static_cast<int>(std::ceil(narrowest.width())), static_cast<int>(std::ceil(widest.height()))};
}

void WrappedText::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    // A size hint may have left the document unwrapped, so it is laid out again for the actual
    // width.
    layOut(width());
    QPainter painter(this);
    painter.translate(area.topLeft());
    // The layout takes its text colour from this palette. The clip is in document coordinates,
    // whose origin the translation has put at the inner corner of the margins.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color_);
    context.clip = QRectF(0, 0, area.width(), area.height());
    document_.documentLayout()->draw(&painter, context);
}
