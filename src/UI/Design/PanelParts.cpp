/*
 * Creates the label and divider widgets of dark panels, each coloured through a changed copy of
 * its own palette and owned by the parent it is given.
 */
#include "UI/Design/PanelParts.h"

#include <QFrame>
#include <QLabel>

QColor whiteAt(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

QLabel* textLabel(const QString& content, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame* hairlineDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain frame paints no background by itself; this makes it fill with its Window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, whiteAt(0.06));
    line->setPalette(palette);
    return line;
}
