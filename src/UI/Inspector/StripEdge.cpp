/*
 * Paints a button that covers one end of a tab strip with a fade and a chevron. The direction
 * given at construction picks the object name, the spoken name, the side of the fade and the
 * chevron. Entering and leaving only ask for a repaint, and paintEvent() reads the hover state
 * itself.
 */
#include "UI/Inspector/StripEdge.h"

#include "UI/Design/Brand.h"
#include "UI/Design/ColorMix.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Localization/LocalizedText.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The strip's own ground: the column's surface under white at 3 %.
QColor stripGround() { return mixedColor(Brand::surface(), QColor(Qt::white), 0.03); }

} // namespace

StripEdge::StripEdge(bool forward, QWidget* parent) : QAbstractButton(parent), forward_(forward)
{
    setObjectName(forward ? QStringLiteral("InspectorTabsForward") : QStringLiteral("InspectorTabsBack"));
    const QString name = localizedText(forward ? "inspector.tabs.more.right" : "inspector.tabs.more.left");
    setAccessibleName(name);
    setToolTip(name);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void StripEdge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor ground = stripGround();
    // The same colour at zero alpha, so that the fade changes only in opacity and not in hue.
    QColor clear = ground;
    clear.setAlpha(0);
    // Solid under the chevron at the outer edge, clear at the inner one.
    QLinearGradient fade(forward_ ? QPointF(0, 0) : QPointF(width(), 0), forward_ ? QPointF(width() * 0.55, 0)
                                                                                : QPointF(width() * 0.45, 0));
    // At a width of 40 the forward fade runs from x = 0 to 22 and the back one from 40 down to 18;
    // past its end the gradient stays solid.
    fade.setColorAt(0, clear);
    fade.setColorAt(1, ground);
    painter.fillRect(rect(), fade);
    constexpr int glyph = 12;
    const QPixmap chevron = Symbols::pixmap(forward_ ? "chevron.right" : "chevron.left", glyph,
                                            isDown() || underMouse() ? QColor(Qt::white) : whiteAt(0.8), devicePixelRatioF());
    const double x = forward_ ? width() - glyph - 3 : 3;
    painter.drawPixmap(QPointF(x, (height() - glyph) / 2.0), chevron);
}

void StripEdge::enterEvent(QEnterEvent* event)
{
    // The chevron turns full white under the pointer, so the change of hover needs a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void StripEdge::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}
