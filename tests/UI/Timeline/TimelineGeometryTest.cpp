/*
 * Checks where the timeline draws its parts and what lies under the pointer: content size, rows,
 * clip bars, ruler ticks, playhead and keyframe markers. The functions take clips, rows and a zoom
 * in pixels per second and return plain rectangles, points or texts, so exact numbers can be
 * compared without a widget. Clip bars and markers share the same row positions, and a clip whose
 * row does not exist is placed on the nearest one. The hit test at the end takes such marker and
 * bar places and settles which of several overlapping parts wins.
 */
#include "UI/Timeline/TimelineGeometry.h"

#include "Document/Project.h"
#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace TimelineGeometry;

// The id and name are fillers; the tests that use this row look only at heights and positions.
Timeline::Track trackOf(Timeline::TrackKind kind, double height)
{
    return {Uuid::random(), "Row", kind, height};
}

// Three rows of 64, 48 and 48 with their tops at 3, 73 and 127, which the expected positions
// further down are based on.
std::vector<Timeline::Track> defaultRows() { return displayedTracks(nullptr); }

Keyframe<NormalizedRect> key(double time, NormalizedRect value = NormalizedRect::unit)
{
    return {ProjectTime{time}, value, {}};
}

TEST(TimelineGeometry, ContentWidthCoversTenSecondsAndRoomAfterTheLastClip)
{
    struct WidthCase {
        const char* name;
        double duration;
        double pixelsPerSecond;
        double width;
    };
    // At least 10 s are covered, then 40 pixels are added, and the result is never below 800. So
    // 60 s at 80 gives 4800 + 40, while an empty project at 16 would need only 200 and gets 800. A
    // negative duration counts like an empty project.
    const WidthCase cases[] = {
        {"empty project at the first zoom", 0, 80, 840},
        {"empty project zoomed out", 0, 16, 800},
        {"empty project zoomed in", 0, 400, 4040},
        {"last clip ends at 60 s", 60, 80, 4840},
        {"clips that all end before 0", -3, 80, 840},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(contentWidth(c.duration, c.pixelsPerSecond), c.width);
    }
}

TEST(TimelineGeometry, DefaultRowsAndTheirPlaces)
{
    Project empty = sampleProject("Empty");
    empty.timeline.tracks.clear();
    // A missing project and one without rows must look the same. The casts give both list entries
    // one type, which the loop's initializer list needs.
    for (const Project* project : {static_cast<const Project*>(nullptr), static_cast<const Project*>(&empty)}) {
        const std::vector<Timeline::Track> rows = displayedTracks(project);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].name, "Video 1");
        EXPECT_EQ(rows[1].name, "Audio");
        EXPECT_EQ(rows[2].name, "Music");
        EXPECT_DOUBLE_EQ(trackY(rows, 0), 3);
        EXPECT_DOUBLE_EQ(trackY(rows, 1), 73);
        EXPECT_DOUBLE_EQ(trackY(rows, 2), 127);
        // One gap below the last row's bottom edge (127 + 48 + 6).
        EXPECT_DOUBLE_EQ(trackY(rows, 3), 181);
        // Every index past the last row gives the same position as the first one past it, so no
        // row outside the list is read.
        EXPECT_DOUBLE_EQ(trackY(rows, 9), 181);
        // The rows need only 184.
        EXPECT_DOUBLE_EQ(contentHeight(rows), 220);
    }
    const std::vector<Timeline::Track> five(5, trackOf(Timeline::TrackKind::video, 160));
    // 3 above, five times 160 + 6, and 3 below make 836, well over the minimum of 220 that applies
    // to the default rows.
    EXPECT_DOUBLE_EQ(contentHeight(five), 836);
    EXPECT_DOUBLE_EQ(trackY(five, 4), 3 + 4 * 166);
}

TEST(TimelineGeometry, AClipOutsideTheRowsIsDrawnOnTheNearestRow)
{
    struct RowCase {
        std::int64_t trackIndex;
        std::size_t row;
    };
    // The two extremes guard the conversion to an unsigned row: the index has to be limited while
    // it is still signed, or -1 would become a huge number and land on the last row instead of the
    // first.
    const RowCase cases[] = {{7, 2}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {INT64_MIN, 0}, {INT64_MAX, 2}};
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.trackIndex);
        EXPECT_EQ(clipRow(c.trackIndex, 3), c.row);
    }
    // 0.1 s at 80 pixels a second would be a bar of 8 pixels; it is widened to 60. Row 7 becomes
    // the last row, with its top at 127.
    Clip far = sampleClip("far", 2, 0, 0.1, 1, 7);
    const std::vector<Timeline::Track> rows = defaultRows();
    // Drawn on the last row, and never narrower than 60.
    EXPECT_EQ(clipBarRect(far, rows, 80), QRectF(160, 127, 60, 48));
}

TEST(TimelineGeometry, RulerTicksEverySecondWithLabelsEveryFifth)
{
    const std::vector<RulerTick> ticks = rulerTicks(800, 80);
    // 800 / 80 is exactly 10, and the tick on the right edge counts, so seconds 0 to 10 make 11
    // ticks.
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(ticks.front().second, 0);
    EXPECT_EQ(ticks.back().second, 10);
    QStringList labels;
    for (const RulerTick& tick : ticks) {
        EXPECT_DOUBLE_EQ(tick.x, tick.second * 80.0);
        EXPECT_EQ(tick.major, tick.second % 5 == 0);
        if (tick.major)
            labels << tick.label;
        else
            EXPECT_TRUE(tick.label.isEmpty());
    }
    EXPECT_EQ(labels, QStringList({"0s", "5s", "10s"}));

    // 1000 / 16 is 62.5, rounded up to 63, so the last tick lies at 1008, just outside the visible
    // width.
    const std::vector<RulerTick> wide = rulerTicks(1000, 16);
    ASSERT_EQ(wide.size(), 64u);
    EXPECT_EQ(wide.back().second, 63);
    EXPECT_EQ(wide[60].label, "60s");

    // Scrolled 250 pixels: the ruler starts within second 3, whose tick lies left of its edge.
    const std::vector<RulerTick> scrolled = rulerTicks(800, 80, 250);
    // 250 / 80 is 3.125, so the first tick is second 3 at 240 - 250 = -10. The right edge is at
    // 1050 / 80 = 13.125, which rounds up to 14. Positions are relative to the visible edge, not
    // to the content.
    EXPECT_EQ(scrolled.front().second, 3);
    EXPECT_DOUBLE_EQ(scrolled.front().x, -10);
    EXPECT_EQ(scrolled.back().second, 14);
}

TEST(TimelineGeometry, FormatSecondsReadsWholeMinutesAndSeconds)
{
    struct TextCase {
        double seconds;
        const char* text;
    };
    // Fractions are cut off, not rounded, so 59.99 stays 0:59, and minutes go on past 59 instead
    // of turning into hours. NaN and the infinities need a case of their own, because converting
    // them to an integer is undefined in C++.
    const TextCase cases[] = {{0, "0:00"},    {59.99, "0:59"},   {60, "1:00"},          {3600, "60:00"},
                              {-1, "0:00"},   {65, "1:05"},      {75.5, "1:15"},        {NAN, "0:00"},
                              {INFINITY, "0:00"}, {-INFINITY, "0:00"}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatSeconds(c.seconds), c.text);
    }
}

TEST(TimelineGeometry, ThePlayheadHandleIsAHexagonAboveTheContentTop)
{
    // The handle is 14 wide and centred on the playhead's x. It starts 12 above the content and so
    // reaches 2 into it.
    EXPECT_EQ(playheadHandleRect(100), QRectF(93, -12, 14, 14));
    const QPolygonF outline = playheadHandleOutline(100);
    // The side corners lie at 0.4 and 0.78 of the height of 14, which gives 5.6 and 10.92. The
    // first point is repeated at the end to close the outline, so there are seven points for six
    // corners.
    const QPolygonF expected({QPointF(100, -12), QPointF(107, -12 + 5.6), QPointF(107, -12 + 10.92), QPointF(100, 2),
                              QPointF(93, -12 + 10.92), QPointF(93, -12 + 5.6), QPointF(100, -12)});
    ASSERT_EQ(outline.size(), expected.size());
    for (qsizetype i = 0; i < outline.size(); ++i) {
        EXPECT_NEAR(outline[i].x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(outline[i].y(), expected[i].y(), 1e-9) << i;
    }
    // Two pixels to either side of the playhead over the whole content height, so the thin line
    // can be grabbed anywhere along it.
    EXPECT_EQ(playheadGrabStrip(100, 220), QRectF(98, 0, 4, 220));
}

TEST(TimelineGeometry, KeyframeMarkersSitAboveTheRowAtTheKeysTimelineTime)
{
    const std::vector<Timeline::Track> rows = defaultRows();
    Clip onRowOne = sampleClip("row one", 2, 0, 5, 1, 1);
    NormalizedRect zoomed = NormalizedRect::unit;
    // Only slightly narrower than the full frame, to show that the marker does not round such a
    // key up to a full one.
    zoomed.width = 0.999;
    onRowOne.zoomTrack = KeyframeTrack<NormalizedRect>({key(0), key(1.5, zoomed)});
    // Starts at 2 s, source from 1 s at double speed: the key at source 3 s plays at 3 s.
    Clip fast = sampleClip("fast", 2, 1, 9, 2, 0);
    fast.zoomTrack = KeyframeTrack<NormalizedRect>({key(3)});
    // Beyond the last row; a key past the clip's end is still drawn.
    Clip beyond = sampleClip("beyond", 0, 0, 1, 1, 9);
    beyond.zoomTrack = KeyframeTrack<NormalizedRect>({key(65)});
    // Stopped: counted as 0.01.
    Clip stopped = sampleClip("stopped", 0, 0, 1, 0, 0);
    stopped.zoomTrack = KeyframeTrack<NormalizedRect>({key(0.01)});
    const Clip plain = sampleClip("no keys", 0, 0, 4);

    const std::vector<Clip> clips{onRowOne, plain, fast, beyond, stopped};
    const std::vector<KeyframeMarker> markers = keyframeMarkers(clips, rows, 80);
    // Markers come in the order of the clips and, within a clip, of its keys: two, none, one, one
    // and one.
    ASSERT_EQ(markers.size(), 5u);
    // A marker's centre is 6 above its row's top, 73 - 6 = 67 here. Its x is the clip's start plus
    // the key's distance from the source start divided by the speed. For the fast clip that is 2 +
    // (3 - 1) / 2 = 3 s; for the stopped one 0.01 / 0.01 = 1 s.
    EXPECT_EQ(markers[0].centre, QPointF(160, 67));
    EXPECT_TRUE(markers[0].fullFrame);
    EXPECT_EQ(markers[1].centre, QPointF(280, 67));
    EXPECT_FALSE(markers[1].fullFrame) << "width 0.999 is a zoomed key";
    EXPECT_EQ(markers[2].centre, QPointF(3 * 80, -3));
    EXPECT_EQ(markers[3].centre, QPointF(65 * 80, 121));
    EXPECT_DOUBLE_EQ(markers[3].keyTime, 65);
    EXPECT_NEAR(markers[4].centre.x(), 1 * 80, 1e-9);
    EXPECT_EQ(keyframeMarkerRect(markers[0]), QRectF(153, 60, 14, 14));
}

// A change of speed or a ramp moves a zoom key's marker to where the clip now shows that
// moment of its recording.
TEST(TimelineGeometry, KeyframeMarkersFollowTheClipsSpeedAndRamp)
{
    const std::vector<Timeline::Track> rows = defaultRows();
    struct Case {
        const char* name;
        double speed;
        bool rampAtTwo;   // a ramp that holds speed 2 over the whole recording
        double x;         // the marker of the key at recording second 6, the clip starting at 1 s
    };
    // The key lies 6 s into the recording, which takes 6 s, 3 s or 12 s to reach at speeds 1, 2
    // and 0.5. The ramp holds one value throughout, so its expected place can be worked out by the
    // same division.
    const Case cases[] = {
        {"speed 1", 1, false, (1 + 6) * 80.0},
        {"speed 2", 2, false, (1 + 3) * 80.0},
        {"speed 0.5", 0.5, false, (1 + 12) * 80.0},
        {"a ramp at 2 over speed 1", 1, true, (1 + 3) * 80.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = sampleClip("a", 1, 0, 8, c.speed);
        clip.zoomTrack = KeyframeTrack<NormalizedRect>({key(6)});
        if (c.rampAtTwo)
            clip.speedRamp = KeyframeTrack<double>({{ProjectTime{0}, 2.0, EasingCurve::linear}, {ProjectTime{8}, 2.0, EasingCurve::linear}});
        const std::vector<KeyframeMarker> markers = keyframeMarkers(std::span<const Clip>(&clip, 1), rows, 80);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_NEAR(markers[0].centre.x(), c.x, 1e-6);
    }
}

TEST(TimelineGeometry, HitsFindThePlayheadFirstThenMarkersThenTheTopClip)
{
    const Uuid lower = Uuid::random();
    const Uuid upper = Uuid::random();
    // The bars overlap from x 200 to 400. Their order in the list is the drawing order, so the
    // later one is on top and must be the one hit.
    const std::vector<ClipBarPlace> bars{{lower, QRectF(0, 3, 400, 64)}, {upper, QRectF(200, 3, 400, 64)}};
    const std::vector<KeyframeMarker> markers{{QPointF(100, 10), true, 0}};
    using Kind = TimelineHit::Kind;
    struct HitCase {
        const char* name;
        QPointF point;
        TimelineHit hit;
    };
    // With the playhead at 300 the strip runs from 298 to 302: 301 hits it although both bars lie
    // beneath, and 303 misses it. The marker covers 93 to 107 across and 3 to 17 down, so it wins
    // over the bar at (104, 12). The bars end at y 67, which leaves 69 as empty surface.
    const HitCase cases[] = {
        {"the playhead's strip over a clip", QPointF(301, 30), {Kind::playhead, std::nullopt}},
        {"the handle's lower tip", QPointF(300, 1), {Kind::playhead, std::nullopt}},
        {"a marker over a clip", QPointF(104, 12), {Kind::keyframeMarker, std::nullopt}},
        {"a clip alone", QPointF(50, 30), {Kind::clip, lower}},
        {"two clips: the later one", QPointF(250, 30), {Kind::clip, upper}},
        {"the gap below the row", QPointF(50, 69), {Kind::surface, std::nullopt}},
        {"beside the strip", QPointF(303, 100), {Kind::surface, std::nullopt}},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hitTest(c.point, 300, 220, markers, bars), c.hit);
    }
}

} // namespace
