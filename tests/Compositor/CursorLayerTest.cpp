/*
 * Draws the overlays that lie on top of a recording, namely the cursor, click rings and keystroke
 * badges, onto plain frames and probes pixels where they should or should not appear. Cursor and
 * rings take recorded events in source coordinates and go through OverlayGeometry to the canvas,
 * so the tests use the same mapping to find their probe points; badges depend only on the canvas
 * size and the time. Small static helpers, such as the cursor's tilt and the key labels, are
 * checked directly without drawing.
 */
#include "Compositor/ClickRings.h"
#include "Compositor/CursorLayer.h"
#include "Compositor/KeystrokeBadges.h"
#include "Effects/CursorRenderer.h"
#include "Platform/Image/ImageSpace.h"

#include "TestSupport/GuiApplication.h"
#include "Compositor/Probes.h"

#include <gtest/gtest.h>

namespace {

constexpr QRgb kWhite = 0xffffffff;

// Two equal samples enclose the drawing time of 0.5 s, so the position is known there and the
// speed is zero.
CursorTrack still(double x, double y)
{
    return CursorTrack{{CursorSample{ProjectTime{0}, x, y, 0}, CursorSample{ProjectTime{1}, x, y, 0}}};
}

// Scale 1 and no rotation keep the arrow at a known size and angle. The tests probe at fixed pixel
// offsets from the tip and would miss it otherwise.
CursorStyle whiteArrow()
{
    CursorStyle style = CursorStyle::standard();
    style.scale = 1;
    style.color = RGBAColor::white;
    style.rotationEnabled = false;
    return style;
}

// Rounds down to the pixel that contains the point. A plain cast would move -0.5 to 0 and so read
// a neighbouring pixel.
QRgb probe(const Image& image, QPointF p)
{
    return image.pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

} // namespace

TEST(CursorLayer, HotSpotLandsOnTheMappedPoint)
{
    const QSizeF canvas(400, 300);
    const QRectF content(50, 50, 300, 200);
    const QRectF imageSpaceContent = ImageSpace::flip(content, canvas.height());
    const struct {
        const char* name;
        OverlayGeometry geometry;
        QPointF source;
    } cases[] = {
        {"whole recording", {canvas, QRectF(0, 0, 600, 400), content, std::nullopt}, {300, 200}},
        {"zoomed into the lower right", {canvas, QRectF(300, 200, 300, 200), content, std::nullopt}, {420, 260}},
        {"tilted", {canvas, QRectF(0, 0, 600, 400), content, FrameLayout::perspective(imageSpaceContent, 12, -8, 0.6, canvas)},
         {150, 120}},
    };
    // The first case halves the recording, so (300, 200) lands at 50 + 150 = 200 and 50 + 100 =
    // 150. The zoomed one shows 300 x 200 source pixels at full size, so (420, 260) lands at 50 +
    // 120 = 170 and 50 + 60 = 110.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image frame = flat(canvas.toSize(), kBlack);
        CursorLayer layer;
        layer.draw(frame, still(c.source.x(), c.source.y()), 0.5, whiteArrow(), c.geometry);
        const QPointF tip = c.geometry.toTiltedCanvas(c.source);
        // Just inside the arrow below its tip is white; up and left of the tip is not.
        EXPECT_GT(qRed(probe(frame, tip + QPointF(3, 7))), 200);
        EXPECT_LT(qRed(probe(frame, tip + QPointF(-4, -4))), 60);
        EXPECT_LT(qRed(probe(frame, tip + QPointF(12, 2))), 60);
    }
    // The tilt moved the point: the case is not the flat one in disguise.
    const auto& tilted = cases[2].geometry;
    EXPECT_GT(QLineF(tilted.toCanvas(cases[2].source), tilted.toTiltedCanvas(cases[2].source)).length(), 3);
}

TEST(CursorLayer, NothingWhenHiddenOrWithoutSamples)
{
    const OverlayGeometry geometry{QSizeF(200, 200), QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200), std::nullopt};
    CursorStyle hidden = whiteArrow();
    hidden.isVisible = false;
    const struct {
        const char* name;
        CursorTrack track;
        CursorStyle style;
    } cases[] = {{"hidden", still(100, 100), hidden}, {"empty track", CursorTrack{}, whiteArrow()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image frame = flat(QSize(200, 200), kBlack);
        CursorLayer layer;
        layer.draw(frame, c.track, 0.5, c.style, geometry);
        // The entire frame is compared, so a stray pixel anywhere counts as drawing.
        EXPECT_EQ(frame.qimage(), flat(QSize(200, 200), kBlack).qimage());
    }
}

TEST(CursorLayer, TiltFollowsTheMotion)
{
    // The samples are one second apart, so the distance passed in is also the speed in px/s.
    const auto moving = [](double vx, double vy) {
        return CursorTrack{{CursorSample{ProjectTime{0}, 100, 100, 0}, CursorSample{ProjectTime{1}, 100 + vx, 100 + vy, 0}}};
    };
    const struct {
        const char* name;
        CursorTrack track;
        double degrees;
    } cases[] = {{"right at 100 px/s", moving(100, 0), 6},
                 {"left", moving(-100, 0), -6},
                 {"straight up", moving(0, -100), 0},
                 {"too slow: 3 px/s", moving(3, 0), 0},
                 {"one sample", CursorTrack{{CursorSample{ProjectTime{0}, 1, 1, 0}}}, 0}};
    // Only sideways motion leans the cursor, and its sign gives the direction. Very slow motion
    // counts as none, so a nearly resting cursor does not wobble, and a single sample has no speed
    // at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CursorLayer::tilt(c.track, 0.5), c.degrees);
    }
}

// Motion blur's cursor strength smears the cursor back along its path, the further the
// stronger it is; a cursor that stood still is drawn as without it.
TEST(CursorLayer, SmearFollowsThePathBackByItsStrength)
{
    // Source, content and canvas have the same size, so one source pixel is one canvas pixel and
    // the smear can be measured directly.
    const OverlayGeometry geometry{QSizeF(400, 300), QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), std::nullopt};
    // 200 px/s to the right: at 0.5 s the cursor is at x 200 and came 20 px in the last 0.1 s.
    const CursorTrack moving{{CursorSample{ProjectTime{0}, 100, 150, 0}, CursorSample{ProjectTime{1}, 300, 150, 0}}};
    const auto drawn = [&](const CursorTrack& track, double smear) {
        Image frame = flat(QSize(400, 300), kBlack);
        CursorLayer layer;
        layer.draw(frame, track, 0.5, whiteArrow(), geometry, smear);
        return frame;
    };
    const QPointF tip = geometry.toTiltedCanvas(QPointF(200, 150));
    // Whether the row 7 px below the tip shows the arrow's body a given distance behind it.
    const auto lit = [&](const Image& frame, double pixels) {
        int brightest = 0;
        // Scans six columns around the distance, for 8 px those from -9 to -4. The limit of 20 is
        // low because a smear spreads its light thinly. A smear of 10 px therefore reaches this
        // window but not the one for 16 px, which ends at -12.
        for (double x = -pixels - 1; x <= -pixels + 4; x += 1)
            brightest = std::max(brightest, qRed(probe(frame, tip + QPointF(x, 7))));
        return brightest > 20;
    };
    const struct {
        const char* name;
        double smear;
        bool at8, at16;
    } cases[] = {{"no smear", 0, false, false},
                 {"half: back 10 px", 0.5, true, false},
                 {"full: back 20 px", 1, true, true},
                 {"above 1 counts as 1", 4, true, true},
                 {"negative is none", -1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image frame = drawn(moving, c.smear);
        EXPECT_EQ(lit(frame, 8), c.at8);
        EXPECT_EQ(lit(frame, 16), c.at16);
        EXPECT_GT(qRed(probe(frame, tip + QPointF(3, 7))), 200) << "the cursor itself on top";
        EXPECT_FALSE(lit(frame, 30)) << "nothing before the smear's reach";
    }
    // Without movement the path has no length, so full strength must give exactly the same pixels
    // as none.
    EXPECT_EQ(drawn(still(200, 150), 1).qimage(), drawn(still(200, 150), 0).qimage());
}

TEST(ClickRings, RingLivesForItsDuration)
{
    const QSizeF canvas(300, 300);
    const OverlayGeometry geometry{canvas, QRectF(0, 0, 300, 300), QRectF(0, 0, 300, 300), std::nullopt};
    // Visible, red, growing to radius 80 within 0.5 s, with a 6 px line and fading on.
    ClickRippleStyle style{true, RGBAColor{1, 0, 0, 1}, 80, 0.5, 6, true};
    // Without fading, only the duration can make a ring vanish, which lets the cases below test
    // that limit by itself.
    ClickRippleStyle solid = style;
    solid.fadeOut = false;
    const EventTrack left{{InputEvent::LeftMouseDown{ProjectTime{1}, 150, 150}}};
    const EventTrack right{{InputEvent::RightMouseDown{ProjectTime{1}, 150, 150}}};
    const EventTrack release{{InputEvent::LeftMouseUp{ProjectTime{1}, 150, 150}}};
    const struct {
        const char* name;
        // A reference, so the tracks declared above have to outlive the table.
        const EventTrack& events;
        ClickRippleStyle style;
        double seconds;
        bool visible;
    } cases[] = {
        {"half way: a ring of radius 40", left, style, 1.25, true},
        {"right click", right, style, 1.25, true},
        {"at its end without fading: full radius", left, solid, 1.5, true},
        {"at its end while fading: alpha 0", left, style, 1.5, false},
        {"after its duration", left, solid, 1.51, false},
        {"a click in the future", left, solid, 0.9, false},
        {"a release draws nothing", release, solid, 1.25, false},
    };
    // The end of the duration is included: without fading the ring is still there at 1.5 s and
    // gone at 1.51 s. With fading it has reached alpha 0 by 1.5 s, so the frame stays untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image frame = flat(canvas.toSize(), kBlack);
        ClickRings rings;
        rings.draw(frame, c.events, c.seconds, c.style, geometry);
        // The radius grows evenly from the click at 1 s: at 1.25 s it is 80 * 0.25 / 0.5 = 40. The
        // probe lies 3 px further in, half the line width, because the stroke is inside the
        // radius.
        const double radius = 80 * (c.seconds - 1) / 0.5;
        const QRgb onRing = probe(frame, QPointF(150 + radius - 3, 150));
        if (c.visible) {
            EXPECT_GT(qRed(onRing), 100);
            EXPECT_LT(qGreen(onRing), 10);
            EXPECT_LT(qRed(probe(frame, QPointF(150, 150))), 10);  // the ring is hollow
        } else {
            EXPECT_EQ(frame.qimage(), flat(canvas.toSize(), kBlack).qimage());
        }
    }
}

TEST(ClickRings, RingCacheIsEmptiedPastItsBound)
{
    ClickRings rings;
    for (int i = 0; i < 129; ++i) {
        rings.ringCircle(10 + i, 2, RGBAColor::white);
    }
    // The cache is emptied only when a new ring finds more than 128 entries, so 129 can be held
    // for a while. The radius of 500 then clears them and remains as the only one.
    EXPECT_EQ(rings.cacheSize(), 129u);
    rings.ringCircle(500, 2, RGBAColor::white);
    EXPECT_EQ(rings.cacheSize(), 1u);
    // Asking again for the same ring must find it and add nothing.
    rings.ringCircle(500, 2, RGBAColor::white);
    EXPECT_EQ(rings.cacheSize(), 1u);
}

TEST(KeystrokeBadges, Labels)
{
    using M = InputEvent::Modifier;
    const struct {
        const char* name;
        std::int64_t code;
        const char* characters;
        std::int64_t modifiers;
        std::optional<std::string> label;
    } cases[] = {
        {"command C", 8, "c", M::command, "Super+C"},
        {"control C", 8, "c", M::control, "Ctrl+C"},
        {"control return", 36, "", M::control, "Ctrl+Enter"},
        {"tab alone", 48, "", 0, "Tab"},
        {"shift command Z", 6, "z", M::shift | M::command, "Shift+Super+Z"},
        {"control option delete", 51, "", M::control | M::option, "Ctrl+Alt+Backspace"},
        {"space alone", 49, " ", 0, "Space"},
        {"escape alone", 53, "", 0, "Esc"},
        {"arrow alone", 126, "", 0, "↑"},
        {"A alone", 0, "a", 0, std::nullopt},
        {"shift alone does not qualify", 0, "a", M::shift, std::nullopt},
        {"a modifier key itself", 55, "", M::command, std::nullopt},
        {"unnamed key with characters", 27, "-", M::command, "Super+-"},
        {"unnamed key without characters", 10, "", M::command, "Super+?10"},
    };
    // A character key needs a modifier other than shift to count as a shortcut, while named keys
    // such as Tab, Space or the arrows show alone. A modifier key gives no label even though its
    // own flag is set. A key without name or characters falls back to its code, so that the
    // shortcut is not lost.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are optionals, so an empty string would not pass for the expected absence of
        // a label.
        EXPECT_EQ(KeystrokeBadges::label(c.code, c.characters, c.modifiers), c.label);
    }
}

TEST(KeystrokeBadges, StackOfAtMostThreeThatFades)
{
    // Text drawing in Qt needs a running QGuiApplication, so this has to come before the first
    // badge is made.
    ensureGuiApplication();
    const QSizeF canvas(800, 600);
    // Made only to learn the size. The events below carry the same label, so their badges have the
    // same height and width, and the probe points can be computed from it.
    const Image badge = KeystrokeBadges::badge("Super+C");
    ASSERT_FALSE(badge.isNull());
    const int bh = badge.height();
    // Centre of the i-th badge from the bottom, top-left canvas pixels.
    const auto centreOf = [&](int i) { return QPointF(400, 600 - 60 - (bh + 8) * i - bh / 2.0); };
    // Five shortcuts within 1.5 s: the first three show.
    EventTrack events;
    // The keys come at 0 to 0.4 s and the frame is drawn at 0.5 s, so all are young enough to be
    // fully opaque and only the limit of three can hide any.
    for (int i = 0; i < 5; ++i) {
        events.events.push_back(InputEvent::KeyDown{ProjectTime{0.1 * i}, 8, "c", InputEvent::command});
    }
    Image frame = flat(canvas.toSize(), kWhite);
    KeystrokeBadges::draw(frame, canvas, events, 0.5);
    // Left of the text, inside the box: the dark badge over white.
    const auto boxAt = [&](int i) { return probe(frame, centreOf(i) - QPointF(badge.width() / 2.0 - 6, 0)); };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The box is a dark grey of 0.1 at 85 % opacity, and 15 % of the white frame shows
        // through: 21.7 + 38.3 gives about 60.
        EXPECT_NEAR(qRed(boxAt(i)), 0.1 * 0.85 * 255 + 0.15 * 255, 4);
    }
    // The place of a fourth badge must be untouched white, so the later shortcuts are left out and
    // not stacked higher.
    EXPECT_EQ(boxAt(3), kWhite);
    EXPECT_EQ(probe(frame, QPointF(400, 600 - 30)), kWhite);  // 60 px clear below the oldest

    const struct {
        const char* name;
        double age;
        double alpha;
    } fades[] = {{"fresh", 0, 1}, {"0.9 s", 0.9, 1}, {"1.2 s: half", 1.2, 0.5}, {"1.5 s: gone", 1.5, 0}};
    // The opacity falls evenly from 1 at 0.9 s to 0 at 1.5 s. Halfway, at 1.2 s, the box's red of
    // 60 is mixed equally with white: 255 - 195 * 0.5 = 157.
    for (const auto& f : fades) {
        SCOPED_TRACE(f.name);
        Image faded = flat(canvas.toSize(), kWhite);
        KeystrokeBadges::draw(faded, canvas, EventTrack{{InputEvent::KeyDown{ProjectTime{1}, 8, "c", InputEvent::command}}},
                              1 + f.age);
        const double boxRed = 0.1 * 0.85 * 255 + 0.15 * 255;
        EXPECT_NEAR(qRed(probe(faded, centreOf(0) - QPointF(badge.width() / 2.0 - 6, 0))),
                    255 + (boxRed - 255) * f.alpha, 5);
    }
}

TEST(KeystrokeBadges, FontDrawsEveryKeySymbol)
{
    ensureGuiApplication();
    // A code point no font has comes out as the fallback box (or nothing); each key symbol
    // must come out as a glyph of its own.
    const Image missing = KeystrokeBadges::badge("\xEE\x80\x80");  // U+E000, private use
    for (const char* symbol : {"←", "→", "↓", "↑"}) {
        SCOPED_TRACE(symbol);
        const Image drawn = KeystrokeBadges::badge(symbol);
        ASSERT_FALSE(drawn.isNull());
        // Differing from the fallback is not enough, since a symbol drawn as nothing at all could
        // differ too; the count of bright pixels below rules that out.
        EXPECT_NE(drawn.qimage(), missing.qimage());
        int ink = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // The comparison adds 1 for each light pixel, which belongs to the text because
                // the box itself is dark.
                ink += qRed(drawn.pixel(x, y)) > 200;
            }
        }
        EXPECT_GT(ink, 15);
    }
}
