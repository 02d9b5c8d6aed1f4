#include "UI/Design/StyleKit.h"

#include "UI/Design/Symbols.h"

#include <QFrame>
#include <QLabel>

QColor withOpacity(const QColor& colour, double opacity)
{
    QColor result = colour;
    result.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return result;
}

// Whole 8-bit steps, as the surfaces' colours are specified: a test or a stored colour can
// compare it with QColor(255, 255, 255, n).
QColor whiteAt(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }

void fillBackground(QWidget& widget, const QColor& colour)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
}

QLabel* textLabel(const QString& content, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setLabelColour(*label, colour);
    return label;
}

void setLabelColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

QLabel* symbolLabel(std::string_view symbol, double size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setSymbol(*label, symbol, size, colour);
    return label;
}

void setSymbol(QLabel& label, std::string_view symbol, double size, const QColor& colour)
{
    label.setPixmap(Symbols::pixmap(symbol, size, colour, label.devicePixelRatioF()));
    label.setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}

QFrame* hairlineDivider(QWidget* parent, double opacity, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    fillBackground(*line, whiteAt(opacity));
    return line;
}
