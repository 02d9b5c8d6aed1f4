/*
 * Draws a small desktop monitor holding two overlapping windows, sized from the box it is given.
 * The kind decides what is emphasised: for a window the front one is coloured and gets the corner
 * marks, for anything else the whole screen does. Both branches share the geometry worked out
 * first, and painting runs from back to front, so the order of the calls decides what covers what.
 */
#include "UI/Recording/PortalSourceArt.h"

#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <tuple>

namespace {

// Corner marks just outside `frame`: what will be recorded.
void drawCaptureCorners(QPainter& painter, const QRectF& frame, double gap)
{
    const QRectF around = frame.adjusted(-gap, -gap, gap, gap);
    const double arm = std::min(around.width(), around.height()) * 0.16;
    QPainterPath corners;
    // dx and dy point from each corner into the frame, y growing downwards. Each mark is one
    // stroke from arm end to corner to arm end, so the round join applies at the corner.
    for (const auto& [corner, dx, dy] : {std::tuple{around.topLeft(), 1.0, 1.0}, std::tuple{around.topRight(), -1.0, 1.0},
                                         std::tuple{around.bottomLeft(), 1.0, -1.0},
                                         std::tuple{around.bottomRight(), -1.0, -1.0}}) {
        corners.moveTo(corner + QPointF(dx * arm, 0));
        corners.lineTo(corner);
        corners.lineTo(corner + QPointF(0, dy * arm));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Brand::primary(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(corners);
}

// The colours run along the diagonal of `area` in the painter's coordinates, so filling only a
// part of it shows just that part of the blend.
QLinearGradient contentGradient(const QRectF& area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    QColor from = Brand::primary();
    from.setAlphaF(0.45f);
    QColor to = Brand::accent();
    to.setAlphaF(0.25f);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// A window: a title bar with its three buttons over its content.
void drawWindow(QPainter& painter, const QRectF& frame, const QBrush& content, const QColor& edge)
{
    const double radius = 4;
    // A frame 30 px high would get a bar of 4.8 px, so the minimum of 6 applies; one of 50 px gets
    // 8.
    const double bar = std::max(6.0, frame.height() * 0.16);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, content);
    painter.save();
    // Keeps the square bar inside the rounded corners. The clip is dropped again before the
    // outline, which would otherwise lose the outer half of its pen.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), bar), whiteAt(0.16));
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.45));
    // This is a radius. A bar of 10 px gives 2.2, with centres 5.5, 12.1 and 18.7 px from the left
    // edge.
    const double dot = bar * 0.22;
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(frame.left() + bar * 0.55 + i * dot * 3, frame.top() + bar / 2), dot, dot);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edge, 1.5));
    painter.drawPath(shape);
}

}   // namespace

void drawPortalSourceArt(QPainter& painter, const QRectF& box, CaptureSource::Kind kind)
{
    // Paired with the restore at the end, so the caller's pen, brush, clip and hints survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A desktop of 16:10 in the middle of the box, room left for its stand and the marks.
    const double width = std::min(box.width() * 0.56, box.height() * 0.62 * 1.6);
    // A box of 200 by 100 gives a width of min(112, 99.2) = 99.2 and a height of 62. The screen
    // then spans 14 to 76 from the top, 5 px above centre, which leaves space for the stand.
    const QRectF screen(box.center().x() - width / 2, box.center().y() - width / 1.6 / 2 - box.height() * 0.05, width,
                        width / 1.6);
    const QColor outline = whiteAt(0.55);

    // The stand.
    const double neck = screen.height() * 0.14;
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.3));
    painter.drawRect(QRectF(screen.center().x() - 3, screen.bottom(), 6, neck));
    painter.drawRoundedRect(QRectF(screen.center().x() - screen.width() * 0.14, screen.bottom() + neck,
                                   screen.width() * 0.28, 3),
                            1.5, 1.5);

    QPainterPath face;
    face.addRoundedRect(screen, 6, 6);
    // Fractions of the screen: this window covers 8 to 56 % across and 14 to 64 % down, the front
    // one 36 to 90 % and 32 to 88 %, so the front one overlaps it and must be drawn second.
    const QRectF back(screen.left() + screen.width() * 0.08, screen.top() + screen.height() * 0.14,
                      screen.width() * 0.48, screen.height() * 0.5);
    const QRectF front(screen.left() + screen.width() * 0.36, screen.top() + screen.height() * 0.32,
                       screen.width() * 0.54, screen.height() * 0.56);
    if (kind == CaptureSource::Kind::window) {
        // The whole desktop faint; one window on it stands out and is marked.
        painter.fillPath(face, whiteAt(0.04));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(whiteAt(0.28), 1.5));
        painter.drawPath(face);
        drawWindow(painter, back, whiteAt(0.07), whiteAt(0.16));
        drawWindow(painter, front, Brand::surfaceHigh(), whiteAt(0.35));
        painter.save();
        QPainterPath frontShape;
        frontShape.addRoundedRect(front, 4, 4);
        painter.setClipPath(frontShape);
        // Must equal the bar height in drawWindow(), as the clip radius above must equal its
        // corner radius, or the gradient would run over the title bar or leave a gap under it.
        const double bar = std::max(6.0, front.height() * 0.16);
        painter.fillRect(front.adjusted(0, bar, 0, 0), contentGradient(front));
        painter.restore();
        drawCaptureCorners(painter, front, 4);
    } else {
        // The whole desktop lit, with its windows, and marked.
        painter.fillPath(face, contentGradient(screen));
        painter.save();
        painter.setClipPath(face);
        drawWindow(painter, back, whiteAt(0.1), whiteAt(0.22));
        drawWindow(painter, front, whiteAt(0.14), whiteAt(0.28));
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(outline, 2));
        painter.drawPath(face);
        drawCaptureCorners(painter, screen, 5);
    }
    painter.restore();
}
