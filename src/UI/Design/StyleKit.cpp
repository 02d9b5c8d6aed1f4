/*
 * Makes the colours, labels, symbol pictures, dividers and progress bars of the dark surfaces.
 * Widgets are created with the given parent, which then owns them, and take their colours from a
 * changed copy of their own palette, except the progress bar, which uses a style sheet. The
 * creating functions for labels go through the same setters a caller can use later to recolour a
 * label or swap its symbol.
 */
#include "UI/Design/StyleKit.h"

#include "UI/Design/Symbols.h"

#include <QFrame>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>

QColor withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    // Scales the alpha already there instead of replacing it: alpha 0.5 at opacity 0.5 gives 0.25.
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

// Whole 8-bit steps, as the surfaces' colours are specified: a test or a stored colour can
// compare it with QColor(255, 255, 255, n).
QColor whiteAt(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }

QPainterPath roundedRectPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void fillBackground(QWidget& widget, const QColor& color)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
}

QLabel* textLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setLabelColor(*label, color);
    return label;
}

void setLabelColor(QLabel& label, const QColor& color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QLabel* symbolLabel(std::string_view symbol, double size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setSymbol(*label, symbol, size, color);
    return label;
}

void setSymbol(QLabel& label, std::string_view symbol, double size, const QColor& color)
{
    // The picture is rendered for the label's pixel ratio at this moment; after a change of ratio
    // it takes another call to render it afresh.
    label.setPixmap(Symbols::pixmap(symbol, size, color, label.devicePixelRatioF()));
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

QProgressBar* thinProgressBar(int steps, const QColor& fill, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // Zero steps would make the range 0 to 0, which Qt shows as a busy indicator.
    bar->setRange(0, steps);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // name() gives #rrggbb without the alpha, so the chunk is painted opaque whatever the alpha of
    // `fill`.
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: rgba(255,255,255,30); }"
                                      "QProgressBar::chunk { border-radius: 2px; background: %1; }")
                           .arg(fill.name()));
    return bar;
}
