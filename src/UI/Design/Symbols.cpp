/*
 * Draws named symbols as vector shapes and renders them to pixmaps. Each glyph has a function that
 * builds a filled outline on a 100 by 100 grid, with y growing downwards, mostly by stroking lines
 * and then uniting or subtracting shapes. A table ties the public names to those functions; path
 * looks a name up, runs its function and scales the result to the unit square, and pixmap fills
 * that outline in a colour at a pixel size. Nothing is cached, so a glyph is built anew on each
 * lookup. A new symbol needs its function, a table row and a larger table size.
 */
#include "UI/Design/Symbols.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <array>
#include <cmath>

namespace {

// Glyphs are drawn on a 100 × 100 grid and scaled to the unit square at the end: the
// path operations flatten curves with a fixed tolerance, too coarse for unit-sized arcs.
constexpr double kGrid = 100;

// Turns a line into a fillable outline. The width is the full one, so the shape reaches half of it
// beyond the points on each side and past open ends. simplified() merges overlapping strokes,
// which lets a mark made of several lines be filled or cut out as one shape.
QPainterPath stroked(const QPainterPath& line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

// Needs at least one point, because the first is read before the loop. The line stays open unless
// the caller repeats the first point at the end.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath line;
    auto it = points.begin();
    line.moveTo(*it);
    for (++it; it != points.end(); ++it)
        line.lineTo(*it);
    return line;
}

// A filled circle with a mark cut out of it.
QPainterPath discWithout(const QPainterPath& mark)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(50, 50), 46, 46);
    // The mark arrives as a bare line and is stroked here, so callers must not stroke it first.
    // The disc spans 4 to 96 on the grid.
    return disc.subtracted(stroked(mark, 9));
}

QPainterPath arrowDownCircleFill()
{
    QPainterPath arrow = polyline({{50, 25}, {50, 72}});
    // The head's tip shares the point (50, 72) with the end of the shaft, so the stroke merges
    // both into one arrow.
    arrow.addPath(polyline({{31, 53}, {50, 72}, {69, 53}}));
    return discWithout(arrow);
}

QPainterPath checkmarkCircleFill()
{
    return discWithout(polyline({{29, 52}, {44, 67}, {72, 36}}));
}

QPainterPath videoFill()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 24, 62, 52), 10, 10);
    const QPolygonF corners({QPointF(72, 44), QPointF(92, 31), QPointF(92, 69), QPointF(72, 56)});
    QPainterPath lens;
    lens.addPolygon(corners);
    lens.closeSubpath();
    // The 6-wide stroke rounds the lens's corners and grows it by 3. Its left edge moves from 72
    // to 69, which leaves a gap of 3 to the body's right edge at 66.
    return body.united(lens).united(stroked(polyline({corners[0], corners[1], corners[2], corners[3], corners[0]}), 6));
}

QPainterPath waveform()
{
    constexpr std::array<double, 9> heights{18, 42, 74, 50, 90, 58, 34, 62, 24};
    QPainterPath bars;
    // Nine bars share a width of 90, so the step is 10 and the bars stand at x = 10, 20 and so on
    // to 90, each centred on y = 50.
    const double step = 90.0 / heights.size();
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double x = 5 + step * (i + 0.5);
        bars.addPath(stroked(polyline({{x, 50 - heights[i] / 2}, {x, 50 + heights[i] / 2}}), 5.5));
    }
    return bars.simplified();
}

QPainterPath musicNote()
{
    QPainterPath head;
    head.addEllipse(QPointF(0, 0), 17, 12.5);
    QPainterPath stem;
    stem.addRect(QRectF(47, 10, 7, 66));
    QPainterPath flag;
    flag.moveTo(47, 10);
    flag.cubicTo(58, 14, 80, 20, 78, 46);
    flag.cubicTo(74, 32, 62, 30, 54, 30);
    flag.closeSubpath();
    // The calls apply to the shape in reverse: the head is tilted about its own centre at the
    // origin, raising its right side, and only then moved to the foot of the stem.
    return QTransform().translate(36, 76).rotate(-22).map(head).united(stem).united(flag);
}

QPainterPath rectangleOnRectangleAngled()
{
    QPainterPath back;
    // Centred on the origin so that the rotation below turns the sheet about its own middle.
    back.addRoundedRect(QRectF(-27, -20, 54, 40), 6, 6);
    QPainterPath front;
    front.addRoundedRect(QRectF(30, 36, 60, 44), 6, 6);
    const QPainterPath angled = QTransform().translate(38, 38).rotate(-14).map(back);
    // The front sheet's area is cut from the back outline before the front outline is added;
    // otherwise the back sheet's edges would show through it.
    return stroked(angled, 6).subtracted(front).united(stroked(front, 6));
}

// A four-pointed star with pinched sides, as the sparkle glyphs draw it.
QPainterPath sparkle(QPointF centre, double radius)
{
    // The curves' control points lie this far from the centre along both axes. At 12 % of the
    // radius they pull the sides almost to the middle; a larger share makes a fatter star. Radius
    // 34 gives 4.08.
    const double pinch = radius * 0.12;
    QPainterPath star;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre.x() + pinch, centre.y() - pinch, centre.x() + radius, centre.y());
    star.quadTo(centre.x() + pinch, centre.y() + pinch, centre.x(), centre.y() + radius);
    star.quadTo(centre.x() - pinch, centre.y() + pinch, centre.x() - radius, centre.y());
    star.quadTo(centre.x() - pinch, centre.y() - pinch, centre.x(), centre.y() - radius);
    star.closeSubpath();
    return star;
}

QPainterPath bookClosedFill()
{
    QPainterPath cover;
    cover.addRoundedRect(QRectF(18, 4, 66, 78), 9, 9);
    QPainterPath pages;
    pages.addRoundedRect(QRectF(18, 86, 66, 10), 5, 5);
    // The groove at x = 32 marks the spine. The cover ends at y = 82 and the strip of pages starts
    // at 86, so the two stay apart.
    return cover.subtracted(stroked(polyline({{32, 10}, {32, 76}}), 5)).united(pages);
}

QPainterPath xmark()
{
    QPainterPath cross = polyline({{22, 22}, {78, 78}});
    // Two separate lines crossing at (50, 50); stroking them together merges the crossing.
    cross.addPath(polyline({{78, 22}, {22, 78}}));
    return stroked(cross, 13);
}

QPainterPath lightbulbFill()
{
    QPainterPath bulb;
    bulb.addEllipse(QPointF(50, 36), 31, 31);
    QPainterPath neck;
    neck.addPolygon(QPolygonF({QPointF(31, 56), QPointF(69, 56), QPointF(63, 74), QPointF(37, 74)}));
    neck.closeSubpath();
    QPainterPath bands;
    bands.addRoundedRect(QRectF(36, 78, 28, 7), 3.5, 3.5);
    bands.addRoundedRect(QRectF(40, 88, 20, 7), 3.5, 3.5);
    // The neck starts at y = 56, above the globe's lowest point at 67, so the two fuse. The bands
    // stay separate, with gaps of 4 below the neck and 3 between them.
    return bulb.united(neck).united(bands);
}

QPainterPath sparkles()
{
    // The three stars differ only in centre and radius, and the sides pinch in proportion to the
    // radius.
    return sparkle({38, 60}, 34).united(sparkle({76, 22}, 17)).united(sparkle({80, 80}, 11));
}

QPainterPath recordCircle()
{
    QPainterPath ring;
    ring.addEllipse(QPointF(50, 50), 46, 46);
    QPainterPath inside;
    inside.addEllipse(QPointF(50, 50), 38, 38);
    QPainterPath dot;
    dot.addEllipse(QPointF(50, 50), 23, 23);
    // The ring is what lies between radius 38 and 46, so it is 8 thick; the dot of radius 23
    // leaves a clear band of 15 inside it.
    return ring.subtracted(inside).united(dot);
}

QPainterPath scissors()
{
    QPainterPath handles;
    handles.addEllipse(QPointF(22, 28), 13, 13);
    handles.addEllipse(QPointF(22, 72), 13, 13);
    QPainterPath blades = polyline({{32, 37}, {92, 78}});
    blades.addPath(polyline({{32, 63}, {92, 22}}));
    QPainterPath pivot;
    pivot.addEllipse(QPointF(55, 50), 6, 6);
    // Stroking the handle circles makes them rings with an outer radius of 16.5 and a hole of 9.5.
    // They are stroked apart from the blades because the widths differ.
    return stroked(handles, 7).united(stroked(blades, 8)).united(pivot);
}

QPainterPath wandAndStars()
{
    // The wand needs a stroke of its own; the stars are already filled shapes and are united as
    // they are.
    const QPainterPath wand = stroked(polyline({{12, 88}, {58, 42}}), 11);
    return wand.united(sparkle({72, 24}, 17)).united(sparkle({88, 54}, 9)).united(sparkle({42, 14}, 9));
}

QPainterPath squareAndArrowUp()
{
    // The box's outline is left open at the top between x = 36 and 64, which is where the arrow's
    // shaft at x = 50 passes.
    QPainterPath lines = polyline({{36, 40}, {20, 40}, {20, 92}, {80, 92}, {80, 40}, {64, 40}});
    lines.addPath(polyline({{50, 8}, {50, 62}}));
    lines.addPath(polyline({{34, 24}, {50, 8}, {66, 24}}));
    return stroked(lines, 7);
}

QPainterPath wrenchAndScrewdriver()
{
    // The wrench runs from the bottom left to an open jaw at the top right.
    QPainterPath jaw;
    jaw.addEllipse(QPointF(74, 26), 20, 20);
    QPainterPath opening;
    opening.addRect(QRectF(-8, -30, 16, 30));
    // The opening is drawn upwards from the origin, turned 45 degrees clockwise to face the top
    // right and moved to the jaw's centre. Its length of 30 exceeds the jaw's radius of 20, so it
    // cuts right through the rim.
    jaw = jaw.subtracted(QTransform().translate(74, 26).rotate(45).map(opening));
    const QPainterPath wrench = stroked(polyline({{14, 86}, {64, 36}}), 13).united(jaw);
    // The screwdriver crosses it from the top left to its handle at the bottom right.
    const QPainterPath shaft = stroked(polyline({{12, 12}, {58, 58}}), 6);
    const QPainterPath handle = stroked(polyline({{62, 62}, {84, 84}}), 17);
    return wrench.united(shaft).united(handle);
}

// Returns bare lines, so the same cross can be cut out of a disc or stroked by the caller. A
// larger inset gives a smaller cross: 33 runs from 33 to 67.
QPainterPath xmarkLines(double inset)
{
    QPainterPath mark = polyline({{inset, inset}, {100 - inset, 100 - inset}});
    mark.addPath(polyline({{100 - inset, inset}, {inset, 100 - inset}}));
    return mark;
}

// `radius` is that of the middle of the band: radius 42 and width 7 give an outer edge of 45.5 and
// an inner one of 38.5. The width has to stay below twice the radius for a hole to remain.
QPainterPath ring(QPointF centre, double radius, double width)
{
    QPainterPath outer;
    outer.addEllipse(centre, radius + width / 2, radius + width / 2);
    QPainterPath inner;
    inner.addEllipse(centre, radius - width / 2, radius - width / 2);
    return outer.subtracted(inner);
}

// The bare lines go in because discWithout does the stroking.
QPainterPath xmarkCircleFill() { return discWithout(xmarkLines(33)); }

QPainterPath xmarkCircle() { return ring({50, 50}, 42, 7).united(stroked(xmarkLines(34), 7)); }

// Two stacked sheets, the front one carrying an upward arrow.
QPainterPath squareAndArrowUpOnSquareFill()
{
    QPainterPath back;
    back.addRoundedRect(QRectF(6, 6, 64, 64), 12, 12);
    QPainterPath front;
    front.addRoundedRect(QRectF(28, 28, 68, 68), 12, 12);
    QPainterPath gap;
    gap.addRoundedRect(QRectF(22, 22, 80, 80), 16, 16);
    QPainterPath arrow = polyline({{62, 80}, {62, 44}});
    arrow.addPath(polyline({{48, 57}, {62, 43}, {76, 57}}));
    // `gap` is the front sheet grown by 6 on each side. Cutting it from the back outline leaves a
    // clear margin, so the two sheets stay distinct in a single colour.
    return stroked(back, 7).subtracted(gap).united(front.subtracted(stroked(arrow, 8)));
}

// Only the pin's head, as a closed shape; both pin glyphs add the needle themselves, one filling
// the head and the other stroking it.
QPainterPath pinShape()
{
    QPainterPath pin;
    pin.moveTo(36, 8);
    pin.lineTo(64, 8);
    pin.lineTo(61, 40);
    pin.lineTo(76, 56);
    pin.lineTo(24, 56);
    pin.lineTo(39, 40);
    pin.closeSubpath();
    return pin;
}

// The needle starts on the head's lower edge at y = 56, so its round end runs into the head and no
// seam appears.
QPainterPath pinFill() { return pinShape().united(stroked(polyline({{50, 56}, {50, 94}}), 7)); }

QPainterPath pin() { return stroked(pinShape(), 7).united(stroked(polyline({{50, 56}, {50, 94}}), 7)); }

// An open tray: a bowl whose rim dips in the middle.
QPainterPath trayOutline()
{
    return polyline({{8, 56}, {30, 56}, {36, 68}, {64, 68}, {70, 56}, {92, 56}});
}

QPainterPath tray()
{
    // The sides pass through (8, 56) and (92, 56), the two ends of the rim line, so a change to
    // either set of points has to be matched in the other.
    QPainterPath sides = polyline({{20, 30}, {8, 56}, {8, 86}, {92, 86}, {92, 56}, {80, 30}, {20, 30}});
    return stroked(sides, 7).united(stroked(trayOutline(), 7));
}

QPainterPath trayFill()
{
    QPainterPath body;
    body.addPolygon(QPolygonF({QPointF(20, 26), QPointF(80, 26), QPointF(94, 56), QPointF(94, 90), QPointF(6, 90), QPointF(6, 56)}));
    body.closeSubpath();
    QPainterPath well;
    well.addPolygon(QPolygonF({QPointF(24, 32), QPointF(76, 32), QPointF(86, 52), QPointF(66, 52), QPointF(60, 62),
                               QPointF(40, 62), QPointF(34, 52), QPointF(14, 52)}));
    well.closeSubpath();
    // The well is cut out of a solid body, leaving walls around it; its lower edge dips from y =
    // 52 to 62 to form the rim.
    return body.subtracted(well);
}

// Two arrows chasing each other round a circle.
QPainterPath arrowTriangleTwoCirclepath()
{
    QPainterPath upper;
    // Angles count counter-clockwise from three o'clock, so a negative sweep runs clockwise. The
    // arcs go from 200 to 50 degrees and from 20 to -130, which leaves a gap of 30 degrees at each
    // end. arcMoveTo starts the path on the arc; without it a line from the origin would be drawn
    // to it.
    upper.arcMoveTo(QRectF(14, 14, 72, 72), 200);
    upper.arcTo(QRectF(14, 14, 72, 72), 200, -150);
    QPainterPath lower;
    lower.arcMoveTo(QRectF(14, 14, 72, 72), 20);
    lower.arcTo(QRectF(14, 14, 72, 72), 20, -150);
    const QPainterPath arcs = stroked(upper, 8).united(stroked(lower, 8));
    auto head = [](QPointF tip, double angleDegrees) {
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF({QPointF(0, -13), QPointF(16, 0), QPointF(0, 13)}));
        triangle.closeSubpath();
        return QTransform().translate(tip.x(), tip.y()).rotate(angleDegrees).map(triangle);
    };
    return arcs.united(head(upper.currentPosition(), 125)).united(head(lower.currentPosition(), -55));
}

QPainterPath exclamationmarkTriangleFill()
{
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({QPointF(50, 8), QPointF(95, 88), QPointF(5, 88)}));
    triangle.closeSubpath();
    // The stroke of 8 rounds the corners and grows the triangle by 4. The outline repeats its
    // first point so that the third side is stroked too.
    const QPainterPath rounded = triangle.united(stroked(polyline({{50, 8}, {95, 88}, {5, 88}, {50, 8}}), 8));
    QPainterPath mark = stroked(polyline({{50, 36}, {50, 60}}), 9);
    // The bar's round end reaches y = 64.5 and the dot starts at 68.5, so the two stay separate
    // when cut out.
    mark.addEllipse(QPointF(50, 74), 5.5, 5.5);
    return rounded.subtracted(mark);
}

QPainterPath clock()
{
    // The hands are one line bent at (50, 52), which gives them a rounded joint without a hub.
    return ring({50, 50}, 42, 7).united(stroked(polyline({{50, 24}, {50, 52}, {68, 62}}), 7));
}

QPainterPath folder()
{
    // The step between (38, 22) and (46, 32) forms the tab; the line at y = 44 is added as a
    // second stroke.
    QPainterPath outline = polyline({{8, 22}, {38, 22}, {46, 32}, {92, 32}, {92, 84}, {8, 84}, {8, 22}});
    return stroked(outline, 7).united(stroked(polyline({{8, 44}, {92, 44}}), 7));
}

QPainterPath circle() { return ring({50, 50}, 42, 7); }

QPainterPath largecircleFillCircle()
{
    QPainterPath dot;
    dot.addEllipse(QPointF(50, 50), 24, 24);
    // The ring's inner edge is at 38.5, so the dot of radius 24 leaves a clear band of 14.5.
    return ring({50, 50}, 42, 7).united(dot);
}

QPainterPath rectangle()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(8, 22, 84, 56), 8, 8);
    return stroked(frame, 7);
}

// A dial with its needle leaning right.
QPainterPath speedometer()
{
    QPainterPath arc;
    // The box's centre is (50, 56), the same point the hub and needle use, so moving the dial
    // means moving all three. The arc runs clockwise over the top from 200 to -20 degrees, leaving
    // 140 degrees open at the bottom.
    arc.arcMoveTo(QRectF(8, 14, 84, 84), 200);
    arc.arcTo(QRectF(8, 14, 84, 84), 200, -220);
    QPainterPath hub;
    hub.addEllipse(QPointF(50, 56), 8, 8);
    return stroked(arc, 7).united(stroked(polyline({{50, 56}, {70, 32}}), 7)).united(hub);
}

// A drive seen from the front: a rounded box with a light and a slot.
QPainterPath internaldrive()
{
    QPainterPath box;
    box.addRoundedRect(QRectF(6, 30, 88, 44), 10, 10);
    QPainterPath marks;
    marks.addEllipse(QPointF(74, 52), 5, 5);
    // The box and the slot are stroked while the light is already a filled dot, hence the separate
    // paths.
    return stroked(box, 7).united(stroked(polyline({{20, 52}, {50, 52}}), 6)).united(marks);
}

QPainterPath trayAndArrowUpFill()
{
    QPainterPath arrow = polyline({{50, 56}, {50, 10}});
    arrow.addPath(polyline({{34, 26}, {50, 10}, {66, 26}}));
    QPainterPath bin;
    bin.addPolygon(QPolygonF({QPointF(6, 52), QPointF(32, 52), QPointF(38, 64), QPointF(62, 64), QPointF(68, 52),
                              QPointF(94, 52), QPointF(94, 92), QPointF(6, 92)}));
    bin.closeSubpath();
    // The shaft's round end reaches y = 60.5 and the bin's dip lies at 64, so the arrow hovers
    // just clear of it.
    return bin.united(stroked(arrow, 9));
}

QPainterPath keyboard()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 22, 92, 58), 10, 10);
    QPainterPath keys;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column)
            keys.addRoundedRect(QRectF(14 + column * 12.5, 31 + row * 13, 8, 8), 2, 2);
    keys.addRoundedRect(QRectF(26, 60, 48, 9), 2, 2);
    return body.subtracted(keys);
}

QPainterPath playRectangle()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(6, 16, 88, 68), 12, 12);
    QPainterPath inside;
    inside.addRoundedRect(QRectF(13, 23, 74, 54), 7, 7);
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({QPointF(40, 34), QPointF(66, 50), QPointF(40, 66)}));
    triangle.closeSubpath();
    // Taking the inner rectangle out of the outer one leaves a border 7 thick on each side, with
    // its own smaller corner radius.
    return frame.subtracted(inside).united(triangle);
}

QPainterPath squareAndArrowDown()
{
    // The same open box as in squareAndArrowUp; here the arrow's head sits at the lower end of the
    // shaft, inside the box.
    QPainterPath lines = polyline({{36, 40}, {20, 40}, {20, 92}, {80, 92}, {80, 40}, {64, 40}});
    lines.addPath(polyline({{50, 8}, {50, 64}}));
    lines.addPath(polyline({{34, 48}, {50, 64}, {66, 48}}));
    return stroked(lines, 7);
}

QPainterPath magnifyingglass(bool plus)
{
    QPainterPath lines = polyline({{62, 62}, {90, 90}});
    if (plus)
        lines.addPath(polyline({{42, 28}, {42, 56}}));
    // The horizontal stroke belongs to both signs and only the vertical one depends on `plus`. The
    // handle starts 28.3 from the lens's centre, within the ring's band of 28 to 36, so the two
    // join.
    lines.addPath(polyline({{28, 42}, {56, 42}}));
    return ring({42, 42}, 32, 8).united(stroked(lines, 8));
}

QPainterPath plusMagnifyingglass() { return magnifyingglass(true); }
QPainterPath minusMagnifyingglass() { return magnifyingglass(false); }

// The outline of a rounded rectangle in dashes.
QPainterPath dashedFrame(const QRectF& box)
{
    QPainterPath frame;
    frame.addRoundedRect(box, 8, 8);
    QPainterPathStroker stroker;
    stroker.setWidth(7);
    stroker.setCapStyle(Qt::FlatCap);
    // The pattern counts in stroke widths: at 7 wide a dash is 15.4 long and a gap 9.8. Flat caps
    // keep the gaps that long; round ones would eat 3.5 from either side, which is why stroked()
    // isn't used here.
    stroker.setDashPattern(QList<qreal>{2.2, 1.4});
    return stroker.createStroke(frame).simplified();
}

// The outline of "rectangle", in dashes.
QPainterPath rectangleDashed() { return dashedFrame(QRectF(8, 22, 84, 56)); }

QPainterPath macwindow()
{
    QPainterPath frame = stroked(polyline({{10, 16}, {90, 16}, {90, 84}, {10, 84}, {10, 16}}), 7);
    QPainterPath bar;
    bar.addRect(QRectF(10, 16, 80, 16));
    // The title bar overlaps the frame's upper half and merges with it, so only the area below y =
    // 32 stays open.
    return frame.united(bar);
}

QPainterPath gear()
{
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i)
        teeth.addPath(QTransform().translate(50, 50).rotate(i * 45).map(QPainterPath([] {
            QPainterPath tooth;
            tooth.addRoundedRect(QRectF(-8, -46, 16, 20), 3, 3);
            return tooth;
        }())));
    QPainterPath wheel;
    wheel.addEllipse(QPointF(50, 50), 32, 32);
    QPainterPath hole;
    hole.addEllipse(QPointF(50, 50), 13, 13);
    return wheel.united(teeth).subtracted(hole);
}

QPainterPath video()
{
    const QPainterPath body = stroked(polyline({{8, 28}, {64, 28}, {64, 72}, {8, 72}, {8, 28}}), 7);
    // Both outlines grow by 3.5: the body ends at 67.5 and the lens starts at 68.5, which leaves a
    // gap of just 1.
    return body.united(stroked(polyline({{72, 44}, {92, 31}, {92, 69}, {72, 56}, {72, 44}}), 7));
}

QPainterPath network()
{
    QPainterPath lines;
    QPainterPath meridian;
    meridian.addEllipse(QPointF(50, 50), 18, 42);
    lines.addPath(meridian);
    lines.addPath(polyline({{50, 8}, {50, 92}}));
    // The ends at 10 and 90 lie on the globe's outline: 14 above the middle, a circle of radius 42
    // is 39.6 wide to each side.
    lines.addPath(polyline({{10, 36}, {90, 36}}));
    lines.addPath(polyline({{10, 64}, {90, 64}}));
    return ring({50, 50}, 42, 7).united(stroked(lines, 6));
}

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    return circle;
}

// Closes the shape itself, so unlike with polyline the first point must not be repeated.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath shape;
    shape.addPolygon(QPolygonF(QList<QPointF>(points)));
    shape.closeSubpath();
    return shape;
}

// An open arc around `centre`, angles in degrees counter-clockwise from three o'clock.
QPainterPath arc(QPointF centre, double radius, double startAngle, double sweep)
{
    // A positive sweep runs counter-clockwise and a negative one clockwise, as seen on screen. The
    // box is the full circle's square, which is what arcTo measures its angles in.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath line;
    line.arcMoveTo(box, startAngle);
    line.arcTo(box, startAngle, sweep);
    return line;
}

// The chevrons mirror each other about x = 50: 64 and 30 become 36 and 70.
QPainterPath chevronLeft() { return stroked(polyline({{64, 14}, {30, 50}, {64, 86}}), 12); }
QPainterPath chevronRight() { return stroked(polyline({{36, 14}, {70, 50}, {36, 86}}), 12); }

QPainterPath tv()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(8, 14, 84, 58), 8, 8);
    // The foot is a separate line below the screen, with no stand between them.
    return stroked(frame, 7).united(stroked(polyline({{30, 87}, {70, 87}}), 7));
}

// A lock body with its shackle's arc centred at (50, arcY) and its legs reaching down to
// leftEnd and rightEnd.
QPainterPath lock(double arcY, double leftEnd, double rightEnd)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(16, 44, 68, 50), 9, 9);
    // The arc goes clockwise from the left over the top to the right. Each leg then starts a path
    // of its own with moveTo at the arc's end, so the left and right legs can differ in length.
    QPainterPath shackle = arc({50, arcY}, 20, 180, -180);
    shackle.moveTo(30, arcY);
    shackle.lineTo(30, leftEnd);
    shackle.moveTo(70, arcY);
    shackle.lineTo(70, rightEnd);
    return body.united(stroked(shackle, 9));
}

// The body's top is at y = 44, so legs ending at 48 sink into it and the shackle looks closed.
QPainterPath lockFill() { return lock(30, 48, 48); }

// The shackle raised out of the body on the left.
QPainterPath lockOpen() { return lock(28, 34, 48); }

QPainterPath cursorarrowClick2()
{
    QPainterPath rays;
    // Only the first pair names its type; the element type of the list is deduced from it and the
    // others follow.
    for (const auto& [from, to] : {std::pair{QPointF(38, 20), QPointF(38, 6)}, {QPointF(26, 26), QPointF(16, 16)},
                                   {QPointF(22, 38), QPointF(8, 38)}, {QPointF(50, 26), QPointF(60, 16)}})
        rays.addPath(stroked(polyline({from, to}), 6));
    const QPainterPath arrow = polygon({{38, 34}, {38, 92}, {52, 78}, {62, 98}, {72, 93}, {62, 74}, {82, 74}});
    return arrow.united(rays);
}

QPainterPath gearshape()
{
    // The teeth reach in to radius 27, inside the disc's 33, so each union joins them to the
    // wheel. The hole is cut at the end.
    QPainterPath gear = disc({50, 50}, 33);
    for (int tooth = 0; tooth < 8; ++tooth) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(-8, -47, 16, 20), 3, 3);
        gear = gear.united(QTransform().translate(50, 50).rotate(tooth * 45.0).map(bar));
    }
    return gear.subtracted(disc({50, 50}, 14));
}

QPainterPath boltHorizontalCircle()
{
    const QPainterPath bolt = polygon({{16, 56}, {46, 34}, {46, 46}, {84, 44}, {54, 66}, {54, 54}});
    // A sweep of 360 degrees gives a full circle. Stroked at 7 it reaches radius 47.5, just inside
    // the grid's edge.
    return stroked(arc({50, 50}, 44, 0, 360), 7).united(bolt);
}

QPainterPath dotRadiowavesLeftAndRight()
{
    QPainterPath waves = disc({50, 50}, 10);
    for (const double radius : {24.0, 40.0}) {
        // Each arc spans 80 degrees: -40 to 40 on the right and 140 to 220 on the left, the same
        // arc mirrored.
        waves.addPath(stroked(arc({50, 50}, radius, -40, 80), 7));
        waves.addPath(stroked(arc({50, 50}, radius, 140, 80), 7));
    }
    return waves.simplified();
}

// A filled square with rounded corners, needing no stroke.
QPainterPath stopFill()
{
    QPainterPath square;
    square.addRoundedRect(QRectF(14, 14, 72, 72), 12, 12);
    return square;
}


QPainterPath stopCircleFill()
{
    QPainterPath square;
    square.addRoundedRect(QRectF(34, 34, 32, 32), 4, 4);
    // The square is a hole in the disc, so the surface behind shows through it.
    return disc({50, 50}, 46).subtracted(square);
}

// The bare cabinet and cone, closed but not stroked: the filled glyphs use it directly and
// speakerWave2 strokes its outline.
QPainterPath speaker()
{
    return polygon({{6, 36}, {24, 36}, {48, 14}, {48, 86}, {24, 64}, {6, 64}});
}

QPainterPath speakerWave2Fill()
{
    QPainterPath waves = speaker();
    for (const double radius : {20.0, 36.0})
        waves.addPath(stroked(arc({52, 50}, radius, -45, 90), 7));
    return waves.simplified();
}

QPainterPath speakerSlashFill()
{
    const QPainterPath slash = polyline({{10, 8}, {90, 92}});
    QPainterPath shape = speaker().united(stroked(arc({52, 50}, 22, -45, 90), 7));
    // The order matters: a band 17 wide is cleared first and the slash of 7 is then drawn in its
    // middle, leaving 5 clear on either side. The other way round the slash itself would be cut
    // away.
    return shape.subtracted(stroked(slash, 17)).united(stroked(slash, 7));
}

QPainterPath eyeOutline()
{
    QPainterPath outline;
    outline.moveTo(6, 50);
    // The control point at y = 6 isn't reached: the curve passes halfway towards it, so the lids
    // peak at y = 28 and 72.
    outline.quadTo(50, 6, 94, 50);
    outline.quadTo(50, 94, 6, 50);
    outline.closeSubpath();
    return outline;
}

QPainterPath eye()
{
    QPainterPath pupil;
    pupil.addEllipse(QPointF(50, 50), 14, 14);
    // The pupil is filled while the lids are only stroked, so the eye stays open around it.
    return stroked(eyeOutline(), 7).united(pupil);
}

QPainterPath eyeSlash()
{
    const QPainterPath slash = polyline({{14, 10}, {86, 90}});
    // Built from the finished eye in the same way as the crossed-out speaker: clear a wide band,
    // then draw the thin slash in it.
    return eye().subtracted(stroked(slash, 17)).united(stroked(slash, 7));
}

QPainterPath plusCircleFill()
{
    QPainterPath plus = polyline({{50, 28}, {50, 72}});
    plus.addPath(polyline({{28, 50}, {72, 50}}));
    // The plus is handed over as bare lines and becomes a cross-shaped hole in the disc.
    return discWithout(plus);
}

// A few bars of sound under a magnifying glass.
QPainterPath waveformAndMagnifyingglass()
{
    QPainterPath bars;
    constexpr std::array<double, 4> heights{14, 30, 22, 10};
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // The bars stand at x = 28, 37.5, 47 and 56.5 and are centred on y = 42, the height of the
        // lens's centre; the tallest spans 27 to 57.
        const double x = 28 + 9.5 * i;
        bars.addPath(stroked(polyline({{x, 42 - heights[i] / 2}, {x, 42 + heights[i] / 2}}), 5));
    }
    // The handle starts 32.5 from the lens's centre, within the ring's band of 28.5 to 35.5, and
    // so joins it.
    return ring({42, 42}, 32, 7).united(stroked(polyline({{65, 65}, {90, 90}}), 9)).united(bars);
}

QPainterPath waveformSlash()
{
    const QPainterPath slash = polyline({{12, 10}, {88, 90}});
    // The cleared band is 15 wide for a slash of 6, which leaves 4.5 free on either side of it.
    return waveform().subtracted(stroked(slash, 15)).united(stroked(slash, 6));
}

// A speech bubble with two lines of text in it.
QPainterPath textBubble()
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(6, 12, 88, 62), 16, 16);
    // The tail starts at y = 66, above the bubble's lower edge at 74, so the union has no seam
    // where they meet.
    bubble = bubble.united(polygon({{22, 66}, {40, 66}, {18, 90}}));
    QPainterPath lines = polyline({{26, 34}, {74, 34}});
    lines.addPath(polyline({{26, 52}, {60, 52}}));
    return bubble.subtracted(stroked(lines, 8));
}

QPainterPath checkmarkCircle()
{
    // Here the check is drawn in the symbol's colour inside an open ring; in checkmarkCircleFill
    // it is a hole in a disc.
    return ring({50, 50}, 42, 7).united(stroked(polyline({{31, 52}, {45, 66}, {70, 37}}), 8));
}

// A clock with an arrow running back round it.
QPainterPath clockArrowCirclepath()
{
    // The arc sweeps clockwise through 330 degrees from its start on the lower left, leaving a gap
    // of 30.
    const QPainterPath around = arc({52, 50}, 38, 200, -330);
    // The head sits on the arc's start and points away from it, so the arrow reads as running
    // counter-clockwise, back in time.
    QPainterPath head = QTransform().translate(around.pointAtPercent(0).x(), around.pointAtPercent(0).y()).rotate(20)
                            .map(polygon({{-13, 0}, {13, 0}, {0, 15}}));
    return stroked(around, 7).united(head).united(stroked(polyline({{52, 30}, {52, 52}, {66, 60}}), 7));
}

QPainterPath exclamationmarkTriangle()
{
    QPainterPath mark = stroked(polyline({{50, 38}, {50, 60}}), 8);
    // The bar's round end is at y = 64 and the dot starts at 68, so they don't touch.
    mark.addEllipse(QPointF(50, 73), 5, 5);
    return stroked(polyline({{50, 10}, {93, 86}, {7, 86}, {50, 10}}), 7).united(mark);
}

// A page of text with a magnifying glass over its corner.
QPainterPath docTextMagnifyingglass()
{
    // The page's outline is two open lines that leave out the lower right corner. They end at (74,
    // 44) and (44, 92), clear of the glass, whose outer radius is 19 around (66, 66).
    QPainterPath page = stroked(polyline({{14, 6}, {56, 6}, {74, 24}, {74, 44}}), 7);
    page.addPath(stroked(polyline({{14, 6}, {14, 92}, {44, 92}}), 7));
    QPainterPath lines = polyline({{26, 30}, {50, 30}});
    lines.addPath(polyline({{26, 46}, {44, 46}}));
    const QPainterPath glass = ring({66, 66}, 16, 6).united(stroked(polyline({{78, 78}, {92, 92}}), 8));
    return page.united(stroked(lines, 6)).united(glass);
}

// Three cards stacked, the front one whole.
QPainterPath rectangleStack()
{
    QPainterPath front;
    front.addRoundedRect(QRectF(8, 40, 84, 52), 8, 8);
    // The cards behind show only as their upper edges, each shorter than the one before it: 68 and
    // then 48 wide between the points.
    QPainterPath backs = stroked(polyline({{16, 28}, {84, 28}}), 6);
    backs.addPath(stroked(polyline({{26, 14}, {74, 14}}), 6));
    return stroked(front, 7).united(backs);
}

QPainterPath smallcircleFilledCircle()
{
    // The ring's inner edge at 36.5 leaves a band of 18.5 around the dot.
    return ring({50, 50}, 40, 7).united(disc({50, 50}, 18));
}

// A speech bubble with "CC" in it.
QPainterPath captionsBubble()
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(6, 12, 88, 62), 16, 16);
    bubble = bubble.united(polygon({{22, 66}, {40, 66}, {18, 90}}));
    // Each letter is an arc from 50 to 310 degrees, which leaves 100 degrees open on the right.
    QPainterPath letters = arc({36, 43}, 11, 50, 260);
    letters.addPath(arc({64, 43}, 11, 50, 260));
    return bubble.subtracted(stroked(letters, 7));
}

// A painter's palette: a round board with paint dots and a thumb hole.
QPainterPath paintpalette()
{
    QPainterPath board = disc({50, 50}, 44);
    for (const QPointF dot : {QPointF(30, 36), QPointF(50, 24), QPointF(70, 36), QPointF(28, 58)})
        board = board.subtracted(disc(dot, 7.5));
    return board.subtracted(disc({66, 70}, 10));
}

// A square drawn in dashes, three to a side.
QPainterPath squareDashed()
{
    QPainterPath dashes;
    constexpr double lo = 12;
    constexpr double hi = 88;
    for (const double t : {lo, 38.0, 62.0}) {
        // Each pass draws one dash per side, going clockwise round the square; `100 - t` mirrors
        // the position for the bottom and left. The dashes run 12 to 26, 38 to 51 and 62 to 75.
        // Round ends add 4 each, so gaps of 4, 3 and 5 remain. Comparing with == works because `t`
        // is the very constant `lo`.
        const double end = t == lo ? t + 14 : t + 13;
        dashes.addPath(stroked(polyline({{t, lo}, {end, lo}}), 8));
        dashes.addPath(stroked(polyline({{hi, t}, {hi, end}}), 8));
        dashes.addPath(stroked(polyline({{100 - t, hi}, {100 - end, hi}}), 8));
        dashes.addPath(stroked(polyline({{lo, 100 - t}, {lo, 100 - end}}), 8));
    }
    return dashes.simplified();
}

QPainterPath cursorarrowClick()
{
    QPainterPath rays;
    for (const auto& [from, to] : {std::pair{QPointF(38, 22), QPointF(38, 6)}, {QPointF(26, 28), QPointF(14, 16)},
                                   {QPointF(22, 40), QPointF(6, 40)}})
        rays.addPath(stroked(polyline({from, to}), 6));
    // The same pointer as in cursorarrowClick2, here with three rays; a change to its shape has to
    // be made in both.
    const QPainterPath arrow = polygon({{38, 34}, {38, 92}, {52, 78}, {62, 98}, {72, 93}, {62, 74}, {82, 74}});
    return arrow.united(rays);
}

QPainterPath camera()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(6, 28, 88, 60), 12, 12);
    body = body.united(polygon({{32, 30}, {38, 16}, {62, 16}, {68, 30}}));
    // A hole of radius 20 with a disc of 12 put back into it leaves a clear ring of 8 that reads
    // as the lens.
    return body.subtracted(disc({50, 58}, 20)).united(disc({50, 58}, 12));
}

// A brush lying from the top right to the bottom left: the handle and its rounded tip.
QPainterPath paintbrush()
{
    const QPainterPath handle = stroked(polyline({{88, 12}, {48, 52}}), 12);
    const QPainterPath tip = polygon({{40, 50}, {50, 60}, {36, 84}, {14, 92}, {18, 70}});
    // Stroking the tip at 6 rounds its corners and grows it by 3; the original polygon is united
    // with the stroke so that its middle is filled.
    return handle.united(tip.united(stroked(tip, 6)));
}

// A large and a small letter A side by side.
QPainterPath textformat()
{
    QPainterPath letters = stroked(polyline({{6, 84}, {30, 16}, {54, 84}}), 9);
    // The bar's round ends reach out to the slanted legs: at y = 60 the left leg's middle is at x
    // = 14.5 and the bar extends to 13.
    letters.addPath(stroked(polyline({{17, 60}, {43, 60}}), 8));
    letters.addPath(stroked(polyline({{58, 84}, {75, 40}, {92, 84}}), 8));
    letters.addPath(stroked(polyline({{66, 70}, {84, 70}}), 7));
    return letters.simplified();
}

// A cube drawn as its edges, the hidden ones too.
QPainterPath cubeTransparent()
{
    QPainterPath edges = polyline({{10, 30}, {64, 30}, {64, 90}, {10, 90}, {10, 30}});
    // The second square is the first moved by (26, -20); the loop below joins the matching
    // corners.
    edges.addPath(polyline({{36, 10}, {90, 10}, {90, 70}, {36, 70}, {36, 10}}));
    for (const auto& [from, to] : {std::pair{QPointF(10, 30), QPointF(36, 10)}, {QPointF(64, 30), QPointF(90, 10)},
                                   {QPointF(64, 90), QPointF(90, 70)}, {QPointF(10, 90), QPointF(36, 70)}})
        edges.addPath(polyline({from, to}));
    return stroked(edges, 6);
}

// A round gauge with marks around its upper part and a needle from the hub.
QPainterPath gaugeWithNeedle()
{
    QPainterPath marks;
    for (int mark = 0; mark < 5; ++mark) {
        const QTransform turn = QTransform().translate(50, 54).rotate(-90 + (mark - 2) * 45.0);
        marks.addPath(stroked(turn.map(polyline({{0, -30}, {0, -22}})), 6));
    }
    // The needle starts at the ring's centre, (50, 54), and the hub of radius 8 drawn there covers
    // its round foot.
    const QPainterPath needle = stroked(polyline({{50, 54}, {68, 34}}), 7);
    return ring({50, 54}, 40, 7).united(marks).united(needle).united(disc({50, 54}, 8));
}

QPainterPath diamond() { return stroked(polygon({{50, 6}, {94, 50}, {50, 94}, {6, 50}}), 8); }

// A photo with a mountain and a sun in front of a second frame.
QPainterPath photoOnRectangle()
{
    QPainterPath back;
    back.addRoundedRect(QRectF(22, 8, 72, 56), 8, 8);
    QPainterPath front;
    front.addRoundedRect(QRectF(6, 30, 72, 60), 8, 8);
    // The front frame's area and a band of 7 beyond it are removed from the back frame. The front
    // stroke itself reaches only 3 outwards, so a clear gap of 4 separates the two.
    const QPainterPath hiddenBack = stroked(back, 6).subtracted(front.united(stroked(front, 14)));
    const QPainterPath picture = polygon({{14, 82}, {34, 56}, {48, 72}, {58, 62}, {70, 82}}).united(disc({58, 46}, 6));
    return stroked(front, 6).united(hiddenBack).united(picture);
}

// A hand pointing up and to the left: the raised index finger over the palm with its
// folded fingers and thumb, drawn as an outline and tilted.
QPainterPath handPointUpLeft()
{
    QPainterPath hand;
    hand.addRoundedRect(QRectF(42, 6, 16, 50), 8, 8);        // index finger
    hand.addRoundedRect(QRectF(30, 40, 44, 50), 14, 14);     // palm
    for (const double x : {58.0, 70.0})
        hand.addRoundedRect(QRectF(x - 6, 38, 14, 26), 7, 7);   // folded fingers
    hand.addRoundedRect(QRectF(18, 52, 24, 14), 7, 7);       // thumb
    // The fingers, palm and thumb overlap. Merging them first means that only the outer silhouette
    // is stroked; otherwise the edges inside the hand would be drawn as well.
    const QPainterPath outline = stroked(hand.simplified(), 6);
    // Read from the right: the hand's grid centre goes to the origin, the shape turns 35 degrees
    // counter-clockwise, and the centre goes back.
    return QTransform().translate(50, 50).rotate(-35).translate(-50, -50).map(outline);
}

// Two overlapping frames with a plus in the front one.
QPainterPath plusRectangleOnRectangle()
{
    QPainterPath back;
    back.addRoundedRect(QRectF(26, 8, 66, 52), 8, 8);
    QPainterPath front;
    front.addRoundedRect(QRectF(8, 32, 66, 56), 8, 8);
    const QPainterPath hiddenBack = stroked(back, 6).subtracted(front.united(stroked(front, 14)));
    // The plus is centred on (41, 60), the middle of the front frame, so it has to move along with
    // that frame.
    QPainterPath plus = polyline({{41, 46}, {41, 74}});
    plus.addPath(polyline({{27, 60}, {55, 60}}));
    return stroked(front, 6).united(hiddenBack).united(stroked(plus, 7));
}

// A frame whose lower third is filled.
QPainterPath rectangleBottomthirdInsetFilled()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(6, 16, 88, 68), 10, 10);
    QPainterPath band;
    // The band keeps 6.5 from the frame's inner edge on the left, right and bottom.
    band.addRoundedRect(QRectF(16, 58, 68, 16), 4, 4);
    return stroked(frame, 7).united(band);
}

QPainterPath plus()
{
    QPainterPath lines = polyline({{50, 12}, {50, 88}});
    lines.addPath(polyline({{12, 50}, {88, 50}}));
    // Both lines run from 12 to 88, and the round ends add 5 more.
    return stroked(lines, 10);
}

// A bin with its lid and three ribs.
QPainterPath trash()
{
    QPainterPath bin = polyline({{22, 28}, {28, 90}, {72, 90}, {78, 28}});
    bin.addPath(polyline({{12, 24}, {88, 24}}));
    // The handle's ends sit on the lid's line at y = 24, so stroking all lines in one go joins
    // them.
    bin.addPath(polyline({{38, 24}, {40, 10}, {60, 10}, {62, 24}}));
    for (const double x : {40.0, 50.0, 60.0})
        bin.addPath(polyline({{x, 40}, {x, 78}}));
    return stroked(bin, 6);
}

QPainterPath playFill()
{
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({QPointF(22, 10), QPointF(86, 50), QPointF(22, 90), QPointF(22, 10)}));
    // The stroke only covers the edge, giving round corners; uniting it with the triangle fills
    // the middle.
    return stroked(triangle, 8).united(triangle);
}

// Two filled bars that mirror each other about x = 50.
QPainterPath pauseFill()
{
    QPainterPath bars;
    bars.addRoundedRect(QRectF(18, 10, 22, 80), 6, 6);
    bars.addRoundedRect(QRectF(60, 10, 22, 80), 6, 6);
    return bars;
}

// A play triangle against a bar, pointing towards it.
QPainterPath triangleToBar(bool forward)
{
    QPainterPath shape;
    // The two variants mirror each other about x = 50. The stroke of 8 moves the tip from 66 to
    // 70, exactly to where the bar begins, so the triangle touches it.
    const QPolygonF triangle = forward ? QPolygonF({QPointF(14, 16), QPointF(66, 50), QPointF(14, 84), QPointF(14, 16)})
                                       : QPolygonF({QPointF(86, 16), QPointF(34, 50), QPointF(86, 84), QPointF(86, 16)});
    shape.addPolygon(triangle);
    shape = stroked(shape, 8).united(shape);
    QPainterPath bar;
    bar.addRoundedRect(forward ? QRectF(70, 14, 14, 72) : QRectF(16, 14, 14, 72), 5, 5);
    return shape.united(bar);
}

QPainterPath backwardEndFill() { return triangleToBar(false); }
QPainterPath forwardEndFill() { return triangleToBar(true); }

QPainterPath videoSlash()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(6, 26, 60, 48), 10, 10);
    QPainterPath camera = stroked(body, 6).united(stroked(polyline({{72, 44}, {92, 31}, {92, 69}, {72, 56}, {72, 44}}), 6));
    const QPainterPath slash = polyline({{10, 10}, {90, 90}});
    // A band of 16 is cleared before the slash of 6 goes in, so 5 stays free on either side.
    return camera.subtracted(stroked(slash, 16)).united(stroked(slash, 6));
}

QPainterPath display()
{
    QPainterPath screen;
    screen.addRoundedRect(QRectF(8, 14, 84, 56), 7, 7);
    // The column starts on the screen's lower edge, whose stroke covers its round end, and runs
    // down into the foot.
    QPainterPath stand = polyline({{50, 70}, {50, 84}});
    stand.addPath(polyline({{32, 86}, {68, 86}}));
    return stroked(screen, 7).united(stroked(stand, 7));
}

// A filled triangle with an exclamation mark cut out, over the lower-right corner of `shape`.
QPainterPath withWarningBadge(const QPainterPath& shape)
{
    const QPainterPath badge = polygon({{72, 46}, {96, 92}, {48, 92}});
    QPainterPath mark = stroked(polyline({{72, 62}, {72, 76}}), 6);
    mark.addEllipse(QPointF(72, 85), 3.5, 3.5);
    // The stroke of 5 rounds the badge's corners and grows it by 2.5.
    const QPainterPath rounded = badge.united(stroked(polyline({{72, 46}, {96, 92}, {48, 92}, {72, 46}}), 5));
    return shape.subtracted(stroked(badge, 16)).united(rounded.subtracted(mark));
}

QPainterPath displayTrianglebadgeExclamationmark() { return withWarningBadge(display()); }

QPainterPath macwindowBadgePlus()
{
    QPainterPath badge;
    badge.addEllipse(QPointF(74, 72), 22, 22);
    QPainterPath plus = polyline({{74, 60}, {74, 84}});
    plus.addPath(polyline({{62, 72}, {86, 72}}));
    // The frame is drawn as two open lines that stop before the lower right corner, where the
    // badge goes.
    QPainterPath window = stroked(polyline({{8, 14}, {84, 14}, {84, 46}}), 7);
    window.addPath(stroked(polyline({{46, 80}, {8, 80}, {8, 14}}), 7));
    QPainterPath bar;
    bar.addRect(QRectF(8, 14, 76, 14));
    window = window.united(bar).simplified();
    // A disc of radius 28 is cleared for a badge of radius 22, leaving a gap of 6 between window
    // and badge. The badge is added afterwards, or the clearing would remove it.
    return window.subtracted(disc({74, 72}, 28)).united(badge.subtracted(stroked(plus, 7)));
}

QPainterPath appBadge()
{
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 14, 76, 76), 18, 18);
    QPainterPath ring = stroked(tile, 7);
    // The clearing of radius 20 interrupts the tile's outline, and the dot of 13 then sits in it
    // with 7 free around it.
    return ring.subtracted(disc({80, 20}, 20)).united(disc({80, 20}, 13));
}

QPainterPath arrowClockwise()
{
    // The arc sweeps 320 degrees clockwise from 100 degrees, so it ends at 140 degrees with a gap
    // of 40. The head is placed on that end, taken from the path itself, and follows if the arc
    // changes.
    const QPainterPath line = arc({50, 54}, 34, 100, -320);
    const QPointF tip = line.pointAtPercent(1);
    const QPainterPath head = QTransform().translate(tip.x(), tip.y()).rotate(-8).map(
        polygon({{-14, -14}, {12, 0}, {-14, 14}}));
    return stroked(line, 8).united(head);
}

QPainterPath speakerWave2()
{
    QPainterPath outline = speaker();
    // Stroking the cabinet instead of filling it is what sets this glyph apart from
    // speakerWave2Fill; the waves are the same.
    QPainterPath shape = stroked(outline, 6);
    for (const double radius : {20.0, 36.0})
        shape.addPath(stroked(arc({52, 50}, radius, -45, 90), 7));
    return shape.simplified();
}

QPainterPath mic()
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(36, 6, 28, 52), 14, 14);
    // A positive sweep from 180 degrees goes round below the capsule. The arc's lowest point is
    // (50, 68), where the stem starts.
    QPainterPath cradle = arc({50, 42}, 26, 180, 180);
    cradle.addPath(polyline({{50, 68}, {50, 86}}));
    cradle.addPath(polyline({{34, 90}, {66, 90}}));
    return stroked(capsule, 7).united(stroked(cradle, 7));
}

// Cutting a ring of width 9 at radius 30 leaves an outer band from 34.5 to 46 and a dot of radius
// 25.5.
QPainterPath recordCircleFill() { return disc({50, 50}, 46).subtracted(ring({50, 50}, 30, 9)); }

// The Super key's mark: four diamonds around the centre.
QPainterPath command()
{
    QPainterPath diamonds;
    for (const QPointF centre : {QPointF(50, 22), QPointF(78, 50), QPointF(50, 78), QPointF(22, 50)})
        diamonds.addPath(polygon({{centre.x(), centre.y() - 18}, {centre.x() + 18, centre.y()},
                                  {centre.x(), centre.y() + 18}, {centre.x() - 18, centre.y()}}));
    return diamonds;
}

// A sheet behind an open tray that a downward arrow drops into.
QPainterPath squareAndArrowDownOnSquare()
{
    QPainterPath back;
    back.addRoundedRect(QRectF(30, 6, 64, 60), 10, 10);
    QPainterPath clearing;
    clearing.addRect(QRectF(14, 30, 62, 64));
    QPainterPath front = polyline({{34, 38}, {12, 38}, {12, 92}, {72, 92}, {72, 38}, {58, 38}});
    front.addPath(polyline({{46, 18}, {46, 68}}));
    front.addPath(polyline({{31, 53}, {46, 68}, {61, 53}}));
    // The clearing removes the part of the back sheet that would run through the tray and the
    // arrowhead; the front lines are added only after it.
    return stroked(back, 7).subtracted(clearing).united(stroked(front, 7));
}

// A film strip: two frames between a row of perforations along each edge.
QPainterPath film()
{
    QPainterPath strip;
    strip.addRoundedRect(QRectF(14, 6, 72, 88), 9, 9);
    QPainterPath openings;
    for (int row = 0; row < 5; ++row) {
        // Perforations come every 16 from y = 13 and are 9 high, so the last ends at 86, level
        // with the lower picture's edge.
        openings.addRoundedRect(QRectF(20, 13 + row * 16, 9, 9), 2, 2);
        openings.addRoundedRect(QRectF(71, 13 + row * 16, 9, 9), 2, 2);
    }
    openings.addRect(QRectF(35, 14, 30, 32));
    openings.addRect(QRectF(35, 54, 30, 32));
    return strip.subtracted(openings);
}

QPainterPath arrowLeftArrowRight()
{
    QPainterPath lines = polyline({{86, 32}, {14, 32}});
    // Each head shares its tip with the end of its shaft; the lower arrow is the upper one turned
    // half round.
    lines.addPath(polyline({{30, 16}, {14, 32}, {30, 48}}));
    lines.addPath(polyline({{14, 68}, {86, 68}}));
    lines.addPath(polyline({{70, 52}, {86, 68}, {70, 84}}));
    return stroked(lines, 8);
}

// A chip with three pins on every side.
QPainterPath cpu()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(20, 20, 60, 60), 9, 9);
    QPainterPath core;
    core.addRoundedRect(QRectF(36, 36, 28, 28), 4, 4);
    QPainterPath pins;
    for (const double at : {36.0, 50.0, 64.0}) {
        // The pins end on the body's edge at 20 and 80, where the body's stroke of 7 takes up
        // their inner ends.
        pins.addPath(polyline({{at, 6}, {at, 20}}));
        pins.addPath(polyline({{at, 80}, {at, 94}}));
        pins.addPath(polyline({{6, at}, {20, at}}));
        pins.addPath(polyline({{80, at}, {94, at}}));
    }
    return stroked(body, 7).united(core).united(stroked(pins, 6));
}

QPainterPath trayAndArrowUp()
{
    QPainterPath lines = polyline({{50, 58}, {50, 8}});
    lines.addPath(polyline({{34, 24}, {50, 8}, {66, 24}}));
    lines.addPath(polyline({{8, 56}, {8, 90}, {92, 90}, {92, 56}}));
    // The rim's outer ends are the corners where the tray's sides begin, at (8, 56) and (92, 56),
    // so the line is unbroken.
    lines.addPath(polyline({{8, 56}, {28, 56}, {34, 68}, {66, 68}, {72, 56}, {92, 56}}));
    return stroked(lines, 7);
}

// A heartbeat trace across a flat line.
QPainterPath waveformPathEcg()
{
    // A single line: flat stretches at y = 52 on both ends with the peaks between them.
    return stroked(polyline({{6, 52}, {26, 52}, {34, 34}, {44, 78}, {55, 14}, {65, 64}, {72, 52}, {94, 52}}), 7);
}

// A tortoise: a domed shell over four legs, the head in front.
QPainterPath tortoise()
{
    QPainterPath shell;
    shell.moveTo(10, 66);
    shell.cubicTo(12, 22, 76, 22, 78, 66);
    shell.closeSubpath();
    QPainterPath legs;
    legs.addRoundedRect(QRectF(18, 60, 12, 22), 4, 4);
    legs.addRoundedRect(QRectF(58, 60, 12, 22), 4, 4);
    // The cut comes last, so the line at y = 66 goes through shell and legs alike and separates
    // the dome from what is below it.
    return shell.united(legs).united(disc({86, 56}, 9)).subtracted(stroked(polyline({{8, 66}, {80, 66}}), 4));
}

// A hare: a round back, the head with two long ears, a small tail.
QPainterPath hare()
{
    QPainterPath body;
    body.addEllipse(QRectF(16, 50, 58, 36));
    QPainterPath ears;
    ears.addRoundedRect(QRectF(62, 6, 10, 36), 5, 5);
    ears.addRoundedRect(QRectF(76, 8, 10, 34), 5, 5);
    // The parts are filled shapes that fuse where they overlap; the ears are two bars of slightly
    // different height.
    return body.united(disc({76, 48}, 13)).united(ears).united(disc({14, 62}, 7));
}

QPainterPath pauseCircle()
{
    QPainterPath bars;
    // The bars span 35 to 45 and 55 to 65, so they sit evenly around the middle of the ring.
    bars.addRoundedRect(QRectF(35, 32, 10, 36), 3, 3);
    bars.addRoundedRect(QRectF(55, 32, 10, 36), 3, 3);
    return ring({50, 50}, 42, 7).united(bars);
}

// A ring with one half filled.
QPainterPath circleHalfFilled(bool left)
{
    QPainterPath half;
    half.addRect(left ? QRectF(0, 0, 50, 100) : QRectF(50, 0, 50, 100));
    // The half disc has radius 42, the middle of the ring's band of 38.5 to 45.5, so it merges
    // into the ring without a seam.
    return ring({50, 50}, 42, 7).united(disc({50, 50}, 42).intersected(half));
}
QPainterPath circleLefthalfFilled() { return circleHalfFilled(true); }
QPainterPath circleRighthalfFilled() { return circleHalfFilled(false); }

// The second disc is shifted to the upper right, so what it leaves of the first is a crescent open
// on that side.
QPainterPath moonFill() { return disc({46, 54}, 40).subtracted(disc({70, 32}, 32)); }

// A sun: a core with eight rays, filled or as a ring.
QPainterPath sunMax(bool filled)
{
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * 3.14159265358979 / 4;
        // The rays run from radius 32 to 44. With round ends they start at 28.5, clear of both the
        // filled core at 20 and the ring's outer edge at 21.5.
        rays.addPath(polyline({{50 + 32 * std::cos(angle), 50 + 32 * std::sin(angle)},
                               {50 + 44 * std::cos(angle), 50 + 44 * std::sin(angle)}}));
    }
    const QPainterPath core = filled ? disc({50, 50}, 20) : ring({50, 50}, 18, 7);
    return core.united(stroked(rays, 7));
}
QPainterPath sunMaxFill() { return sunMax(true); }
QPainterPath sunMaxOutline() { return sunMax(false); }

// An arrow along one axis, turned by `quarterTurns` from pointing right; with `bar`, it
// runs into a line at its tip.
QPainterPath axisArrow(int quarterTurns, bool bar)
{
    QPainterPath lines = polyline({{12, 50}, {bar ? 74.0 : 86.0, 50}});
    // With a bar the tip is drawn back to 74. The stroke takes it to 78.5 and the bar starts at
    // 83.5, so a gap of 5 remains.
    const double tip = bar ? 74 : 86;
    lines.addPath(polyline({{tip - 24, 26}, {tip, 50}, {tip - 24, 74}}));
    QPainterPath drawn = stroked(lines, 9);
    if (bar)
        drawn = drawn.united(stroked(polyline({{88, 16}, {88, 84}}), 9));
    // Turns about the grid's centre; the last translate acts first. Quarter turns go clockwise, so
    // 1 points down, 2 left and 3 up, and the bar turns with the arrow.
    QTransform turn;
    turn.translate(50, 50);
    turn.rotate(90.0 * quarterTurns);
    turn.translate(-50, -50);
    return turn.map(drawn);
}
QPainterPath arrowLeft() { return axisArrow(2, false); }
QPainterPath arrowRight() { return axisArrow(0, false); }
QPainterPath arrowUp() { return axisArrow(3, false); }
QPainterPath arrowDown() { return axisArrow(1, false); }
QPainterPath arrowLeftToLine() { return axisArrow(2, true); }
QPainterPath arrowRightToLine() { return axisArrow(0, true); }
QPainterPath arrowUpToLine() { return axisArrow(3, true); }
QPainterPath arrowDownToLine() { return axisArrow(1, true); }

QPainterPath circleCircle() { return ring({50, 50}, 42, 7).united(ring({50, 50}, 20, 7)); }
// The inner circle is cut out as a ring, leaving a solid disc of radius 18.5 in the middle.
QPainterPath circleCircleFill() { return disc({50, 50}, 46).subtracted(ring({50, 50}, 22, 7)); }

QPainterPath diamondFill() { return polygon({{50, 4}, {96, 50}, {50, 96}, {4, 50}}); }
// The vertical chevrons are the left and right ones turned by a quarter, with the same width and
// depth.
QPainterPath chevronUp() { return stroked(polyline({{14, 66}, {50, 30}, {86, 66}}), 12); }
QPainterPath chevronDown() { return stroked(polyline({{14, 34}, {50, 70}, {86, 34}}), 12); }

// A line with a head at both ends, turned by `degrees` from lying flat.
QPainterPath doubleArrow(double degrees)
{
    QPainterPath lines = polyline({{10, 50}, {90, 50}});
    lines.addPath(polyline({{30, 30}, {10, 50}, {30, 70}}));
    lines.addPath(polyline({{70, 30}, {90, 50}, {70, 70}}));
    // The line is turned about the grid's centre, clockwise for positive angles, so at 45 degrees
    // the left head ends up at the upper left.
    QTransform turn;
    turn.translate(50, 50);
    turn.rotate(degrees);
    turn.translate(-50, -50);
    return turn.map(stroked(lines, 8));
}
QPainterPath arrowLeftAndRight() { return doubleArrow(0); }
QPainterPath arrowUpAndDown() { return doubleArrow(90); }
QPainterPath arrowUpLeftAndArrowDownRight() { return doubleArrow(45); }

// Haze: rows of dots growing towards the middle.
QPainterPath aqiMedium()
{
    QPainterPath dots;
    // The centres are 30 apart and the largest neighbours, 12 and 9, need only 21, so the dots
    // stay separate.
    const double radii[3][3] = {{6, 9, 6}, {9, 12, 9}, {6, 9, 6}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            dots = dots.united(disc({20 + column * 30.0, 20 + row * 30.0}, radii[row][column]));
    return dots;
}

// The clockwise arrow mirrored: an arc turning the other way.
QPainterPath arrowCounterclockwise()
{
    // The matrix maps x to 100 - x and leaves y alone, a mirror image within the grid. Changes to
    // arrowClockwise carry over to this glyph.
    return QTransform(-1, 0, 0, 1, 100, 0).map(arrowClockwise());
}

// Sound bars on the left, a microphone on the right.
QPainterPath waveformAndMic()
{
    constexpr std::array<double, 5> heights{22, 50, 76, 44, 28};
    QPainterPath shape;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double x = 8 + 9.0 * static_cast<double>(i);
        shape.addPath(stroked(polyline({{x, 50 - heights[i] / 2}, {x, 50 + heights[i] / 2}}), 5));
    }
    // The scaling acts before the move. It is uneven, so the microphone becomes narrow and its
    // upright strokes thinner, about 2.9 wide against 5 for the level ones.
    return shape.united(QTransform().translate(58, 14).scale(0.42, 0.72).map(mic())).simplified();
}

// A framed picture: a hill, a peak and the sun.
QPainterPath photo()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(8, 18, 84, 64), 9, 9);
    // Both hills stand on the same line at y = 74, above the frame's lower edge.
    const QPainterPath picture = polygon({{18, 74}, {40, 44}, {56, 62}, {66, 52}, {82, 74}}).united(disc({66, 34}, 7));
    return stroked(frame, 7).united(picture);
}

QPainterPath folderFill()
{
    const QPainterPath tab = polygon({{8, 26}, {8, 18}, {38, 18}, {46, 28}, {92, 28}, {92, 40}, {8, 40}});
    QPainterPath body;
    body.addRoundedRect(QRectF(8, 34, 84, 52), 7, 7);
    // The tab reaches down to y = 40 and the body starts at 34, so they fuse; the stroke of 4 only
    // rounds the tab's corners.
    return tab.united(stroked(tab, 4)).united(body);
}

// A mortarboard over a cap band, its tassel hanging on the right.
QPainterPath graduationcap()
{
    const QPainterPath board = polygon({{50, 14}, {96, 36}, {50, 58}, {4, 36}});
    // The band's upper edge follows the board's lower one at a distance of roughly 2.5 to 3, so a
    // thin gap separates the two.
    const QPainterPath band = polygon({{24, 48}, {50, 61}, {76, 48}, {76, 70}, {50, 84}, {24, 70}});
    const QPainterPath tassel = stroked(polyline({{84, 42}, {84, 76}}), 6);
    return board.united(band).united(tassel);
}

// An open book: two pages bending down to the spine.
QPainterPath book()
{
    QPainterPath pages;
    pages.moveTo(50, 26);
    pages.cubicTo(38, 16, 20, 14, 6, 18);
    pages.lineTo(6, 80);
    pages.cubicTo(20, 76, 38, 78, 50, 88);
    pages.cubicTo(62, 78, 80, 76, 94, 80);
    pages.lineTo(94, 18);
    pages.cubicTo(80, 14, 62, 16, 50, 26);
    pages.closeSubpath();
    // The spine is added after closing the outline, as its own line between the two points where
    // the pages meet.
    pages.addPath(polyline({{50, 26}, {50, 88}}));
    return stroked(pages, 7);
}

// A shield with a small closed lock cut into it.
QPainterPath lockShieldFill()
{
    QPainterPath shield;
    shield.moveTo(50, 4);
    shield.cubicTo(64, 12, 78, 15, 90, 15);
    shield.cubicTo(90, 58, 76, 82, 50, 96);
    shield.cubicTo(24, 82, 10, 58, 10, 15);
    shield.cubicTo(22, 15, 36, 12, 50, 4);
    shield.closeSubpath();
    QPainterPath body;
    body.addRoundedRect(QRectF(34, 46, 32, 26), 4, 4);
    QPainterPath shackle = arc({50, 40}, 10, 180, -180);
    shackle.moveTo(40, 40);
    shackle.lineTo(40, 48);
    shackle.moveTo(60, 40);
    shackle.lineTo(60, 48);
    // The lock's body and shackle are united first and leave the shield as one hole. The legs end
    // at y = 48, past the body's top at 46, so the lock reads as closed.
    return shield.subtracted(body.united(stroked(shackle, 6)));
}

// Two screens, one behind the other.
QPainterPath rectangleOnRectangle()
{
    QPainterPath back;
    back.addRoundedRect(QRectF(26, 12, 66, 48), 7, 7);
    QPainterPath front;
    front.addRoundedRect(QRectF(8, 36, 66, 48), 7, 7);
    // Only the front's own area is cut from the back outline, so the back's lines run right up to
    // the front frame without a gap.
    return stroked(back, 7).subtracted(front).united(stroked(front, 7));
}

QPainterPath micFill()
{
    QPainterPath capsule;
    // The filled capsule ends at y = 60 and the cradle's inner edge is at 64.5, so a gap of 4.5
    // keeps them apart.
    capsule.addRoundedRect(QRectF(34, 4, 32, 56), 16, 16);
    QPainterPath cradle = arc({50, 42}, 26, 180, 180);
    cradle.addPath(polyline({{50, 68}, {50, 86}}));
    cradle.addPath(polyline({{34, 90}, {66, 90}}));
    return capsule.united(stroked(cradle, 7));
}

QPainterPath cameraFill()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(6, 28, 88, 60), 12, 12);
    body = body.united(polygon({{32, 30}, {38, 16}, {62, 16}, {68, 30}}));
    // The lens is a ring cut out of the solid body, leaving a filled disc of radius 14 inside it.
    return body.subtracted(ring({50, 58}, 17, 6));
}

// A dashed frame with a record mark on its lower right corner.
QPainterPath rectangleDashedBadgeRecord()
{
    const QPainterPath dashes = dashedFrame(QRectF(6, 14, 80, 56));
    // The clearing is 5 larger than the badge of radius 19, so no dash touches the badge.
    const QPainterPath clearing = disc({74, 72}, 24);
    const QPainterPath badge = disc({74, 72}, 19).subtracted(ring({74, 72}, 12, 5));
    return dashes.subtracted(clearing).united(badge);
}

// An hourglass: two glass bulbs in a frame, sand below.
QPainterPath hourglass()
{
    QPainterPath frame = polyline({{20, 8}, {80, 8}});
    frame.addPath(polyline({{20, 92}, {80, 92}}));
    QPainterPath glass;
    glass.moveTo(28, 8);
    glass.cubicTo(28, 36, 44, 42, 44, 50);
    glass.cubicTo(44, 58, 28, 64, 28, 92);
    // The second wall is the first mirrored about x = 50. At the waist their middles are 12 apart,
    // and each is an open line, so the bulbs stay hollow.
    glass.moveTo(72, 8);
    glass.cubicTo(72, 36, 56, 42, 56, 50);
    glass.cubicTo(56, 58, 72, 64, 72, 92);
    const QPainterPath sand = polygon({{34, 88}, {50, 70}, {66, 88}});
    return stroked(frame, 8).united(stroked(glass, 6)).united(sand);
}

// The agent pane's glyphs.
// A window with its left-hand panel marked off, two list lines in it.
QPainterPath sidebarLeft()
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(6, 16, 88, 68), 12, 12);
    // The divider starts and ends near the frame's edges, under its stroke, and so joins it at
    // both ends.
    QPainterPath lines = polyline({{38, 18}, {38, 82}});
    lines.addPath(polyline({{16, 32}, {28, 32}}));
    lines.addPath(polyline({{16, 44}, {28, 44}}));
    return stroked(frame, 7).united(stroked(lines, 7));
}

QPainterPath arrowRightCircleFill()
{
    QPainterPath arrow = polyline({{26, 50}, {72, 50}});
    arrow.addPath(polyline({{53, 31}, {72, 50}, {53, 69}}));
    return discWithout(arrow);
}

QPainterPath arrowUpCircleFill()
{
    QPainterPath arrow = polyline({{50, 74}, {50, 28}});
    // The head shares its tip (50, 28) with the shaft, and discWithout strokes both as one mark.
    arrow.addPath(polyline({{31, 47}, {50, 28}, {69, 47}}));
    return discWithout(arrow);
}

QPainterPath plusCircle()
{
    QPainterPath lines = polyline({{50, 29}, {50, 71}});
    lines.addPath(polyline({{29, 50}, {71, 50}}));
    return ring({50, 50}, 42, 7).united(stroked(lines, 7));
}

// A head over rounded shoulders.
QPainterPath personFill()
{
    QPainterPath head;
    head.addEllipse(QPointF(50, 30), 20, 20);
    QPainterPath body;
    body.moveTo(12, 92);
    // The shoulders peak at y = 56 and the head ends at 50, which leaves a gap of 6 for the neck.
    body.cubicTo(12, 66, 28, 56, 50, 56);
    body.cubicTo(72, 56, 88, 66, 88, 92);
    body.closeSubpath();
    return head.united(body);
}

// One row of the table: the public name and the function that draws it. A plain function pointer
// keeps the table constexpr, and nothing is drawn until a symbol is asked for.
struct Symbol {
    std::string_view name;
    QPainterPath (*draw)();
};

// The size has to equal the number of rows. With too many rows this doesn't compile; with too few,
// the rest would be rows with an empty name and a null function, which names() would list and path
// could call.
constexpr std::array<Symbol, 145> kSymbols{{
    {"arrow.down.circle.fill", arrowDownCircleFill},
    {"checkmark.circle.fill", checkmarkCircleFill},
    {"video.fill", videoFill},
    {"waveform", waveform},
    {"music.note", musicNote},
    {"rectangle.on.rectangle.angled", rectangleOnRectangleAngled},
    {"book.closed.fill", bookClosedFill},
    {"xmark", xmark},
    {"lightbulb.fill", lightbulbFill},
    {"sparkles", sparkles},
    {"record.circle", recordCircle},
    {"scissors", scissors},
    {"wand.and.stars", wandAndStars},
    {"square.and.arrow.up", squareAndArrowUp},
    {"wrench.and.screwdriver", wrenchAndScrewdriver},
    {"square.and.arrow.up.on.square.fill", squareAndArrowUpOnSquareFill},
    {"pin", pin},
    {"pin.fill", pinFill},
    {"tray", tray},
    {"tray.fill", trayFill},
    {"xmark.circle", xmarkCircle},
    {"xmark.circle.fill", xmarkCircleFill},
    {"arrow.triangle.2.circlepath", arrowTriangleTwoCirclepath},
    {"exclamationmark.triangle.fill", exclamationmarkTriangleFill},
    {"clock", clock},
    {"folder", folder},
    {"circle", circle},
    {"largecircle.fill.circle", largecircleFillCircle},
    {"rectangle", rectangle},
    {"speedometer", speedometer},
    {"internaldrive", internaldrive},
    {"tray.and.arrow.up.fill", trayAndArrowUpFill},
    {"keyboard", keyboard},
    {"play.rectangle", playRectangle},
    {"square.and.arrow.down", squareAndArrowDown},
    {"plus.magnifyingglass", plusMagnifyingglass},
    {"macwindow", macwindow},
    {"gear", gear},
    {"video", video},
    {"network", network},
    {"chevron.left", chevronLeft},
    {"chevron.right", chevronRight},
    {"tv", tv},
    {"lock.fill", lockFill},
    {"cursorarrow.click.2", cursorarrowClick2},
    {"gearshape", gearshape},
    {"bolt.horizontal.circle", boltHorizontalCircle},
    {"dot.radiowaves.left.and.right", dotRadiowavesLeftAndRight},
    {"stop.fill", stopFill},
    {"stop.circle.fill", stopCircleFill},
    {"speaker.wave.2.fill", speakerWave2Fill},
    {"speaker.slash.fill", speakerSlashFill},
    {"plus.circle.fill", plusCircleFill},
    {"minus.magnifyingglass", minusMagnifyingglass},
    {"rectangle.dashed", rectangleDashed},
    {"lock.open", lockOpen},
    {"eye", eye},
    {"eye.slash", eyeSlash},
    {"waveform.and.magnifyingglass", waveformAndMagnifyingglass},
    {"waveform.slash", waveformSlash},
    {"text.bubble", textBubble},
    {"checkmark.circle", checkmarkCircle},
    {"clock.arrow.circlepath", clockArrowCirclepath},
    {"exclamationmark.triangle", exclamationmarkTriangle},
    {"doc.text.magnifyingglass", docTextMagnifyingglass},
    {"rectangle.stack", rectangleStack},
    {"smallcircle.filled.circle", smallcircleFilledCircle},
    {"captions.bubble", captionsBubble},
    {"paintpalette", paintpalette},
    {"square.dashed", squareDashed},
    {"cursorarrow.click", cursorarrowClick},
    {"camera", camera},
    {"paintbrush", paintbrush},
    {"textformat", textformat},
    {"cube.transparent", cubeTransparent},
    {"gauge.with.needle", gaugeWithNeedle},
    {"diamond", diamond},
    {"photo.on.rectangle", photoOnRectangle},
    {"hand.point.up.left", handPointUpLeft},
    {"plus.rectangle.on.rectangle", plusRectangleOnRectangle},
    {"rectangle.bottomthird.inset.filled", rectangleBottomthirdInsetFilled},
    {"plus", plus},
    {"trash", trash},
    {"play.fill", playFill},
    {"pause.fill", pauseFill},
    {"backward.end.fill", backwardEndFill},
    {"forward.end.fill", forwardEndFill},
    {"video.slash", videoSlash},
    {"display", display},
    {"display.trianglebadge.exclamationmark", displayTrianglebadgeExclamationmark},
    {"macwindow.badge.plus", macwindowBadgePlus},
    {"app.badge", appBadge},
    {"arrow.clockwise", arrowClockwise},
    {"speaker.wave.2", speakerWave2},
    {"mic", mic},
    {"record.circle.fill", recordCircleFill},
    {"command", command},
    {"square.and.arrow.down.on.square", squareAndArrowDownOnSquare},
    {"film", film},
    {"arrow.left.arrow.right", arrowLeftArrowRight},
    {"cpu", cpu},
    {"tray.and.arrow.up", trayAndArrowUp},
    {"waveform.path.ecg", waveformPathEcg},
    {"tortoise", tortoise},
    {"hare", hare},
    {"pause.circle", pauseCircle},
    {"circle.lefthalf.filled", circleLefthalfFilled},
    {"moon.fill", moonFill},
    {"sun.max.fill", sunMaxFill},
    {"arrow.left", arrowLeft},
    {"arrow.right", arrowRight},
    {"arrow.up", arrowUp},
    {"arrow.down", arrowDown},
    {"arrow.left.to.line", arrowLeftToLine},
    {"arrow.right.to.line", arrowRightToLine},
    {"arrow.up.to.line", arrowUpToLine},
    {"arrow.down.to.line", arrowDownToLine},
    {"circle.circle", circleCircle},
    {"circle.circle.fill", circleCircleFill},
    {"diamond.fill", diamondFill},
    {"chevron.up", chevronUp},
    {"chevron.down", chevronDown},
    {"arrow.left.and.right", arrowLeftAndRight},
    {"arrow.up.and.down", arrowUpAndDown},
    {"arrow.up.left.and.arrow.down.right", arrowUpLeftAndArrowDownRight},
    {"sun.max", sunMaxOutline},
    {"circle.righthalf.filled", circleRighthalfFilled},
    {"aqi.medium", aqiMedium},
    {"folder.fill", folderFill},
    {"graduationcap", graduationcap},
    {"book", book},
    {"lock.shield.fill", lockShieldFill},
    {"rectangle.on.rectangle", rectangleOnRectangle},
    {"mic.fill", micFill},
    {"camera.fill", cameraFill},
    {"rectangle.dashed.badge.record", rectangleDashedBadgeRecord},
    {"hourglass", hourglass},
    {"sidebar.left", sidebarLeft},
    {"arrow.right.circle.fill", arrowRightCircleFill},
    {"arrow.up.circle.fill", arrowUpCircleFill},
    {"plus.circle", plusCircle},
    {"person.fill", personFill},
    {"arrow.counterclockwise", arrowCounterclockwise},
    {"waveform.and.mic", waveformAndMic},
    {"photo", photo},
}};

} // namespace

namespace Symbols {

// The names come in table order. They view string literals, so they stay valid after the vector is
// gone.
std::vector<std::string_view> names()
{
    std::vector<std::string_view> result;
    for (const Symbol& symbol : kSymbols)
        result.push_back(symbol.name);
    return result;
}

// Searches the table from the top for an exact, case-sensitive match and builds the glyph on the
// spot. An unknown name gives nullopt.
std::optional<QPainterPath> path(std::string_view name)
{
    for (const Symbol& symbol : kSymbols) {
        if (symbol.name == name)
            return QTransform::fromScale(1 / kGrid, 1 / kGrid).map(symbol.draw());
    }
    return std::nullopt;
}

QPixmap pixmap(std::string_view name, double size, const QColor& color, double devicePixelRatio)
{
    const std::optional<QPainterPath> glyph = path(name);
    // Rounded up so that the picture is never smaller than asked: 13 logical pixels at a ratio of
    // 1.5 are 19.5 and become 20.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    // An unknown name or a size of zero or less gives a null pixmap, which callers can detect with
    // isNull().
    if (!glyph || pixels <= 0)
        return {};
    QPixmap picture(pixels, pixels);
    // A new pixmap's contents are undefined, so it has to be cleared before painting.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed further and returned.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Stretches the unit square over the whole picture.
        painter.scale(pixels, pixels);
        painter.fillPath(*glyph, color);
    }
    // Set only after painting: on a pixmap that already had the ratio, the painter would work in
    // logical units and the scale above would draw the glyph too large.
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

} // namespace Symbols
