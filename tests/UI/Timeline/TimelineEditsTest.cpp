/*
 * Checks the arithmetic behind dragging on the timeline: scrubbing, moving and trimming clips,
 * zooming, and resizing rows. The functions take pointer positions or travel in pixels, mostly at
 * 80 pixels a second, and return times, rows, texts or heights, so no widget is needed. Snapping
 * and clamping are tested on both sides of their limits. Only the row resize keeps state between
 * calls: it remembers the row and the height the drag began with until it is ended.
 */
#include "UI/Timeline/TimelineEdits.h"

#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace TimelineEdits;

Timeline timelineOf(std::vector<Clip> clips)
{
    Timeline timeline{std::move(clips), Timeline::defaultTracks()};
    return timeline;
}

// The pointer's x divided by 80 is the time, held between 0 and the end of the last clip. With
// shift, it then moves to the nearest clip edge if one is close enough.
TEST(TimelineScrub, ThePlayheadStaysWithinTheProjectAndSnapsWithShift)
{
    // 10 s long: clips at 2 s (3 s long), 5.1 s (1 s long) and 9 s (1 s long).
    const Timeline tenSeconds = timelineOf({sampleClip("a", 2, 0, 3), sampleClip("b", 5.1, 0, 1), sampleClip("c", 9, 0, 1)});
    // First in list order from 1 s to 3 s, a later one from 3.25 s to 5 s.
    const Timeline tie = timelineOf({sampleClip("first", 1, 0, 2), sampleClip("second", 3.25, 0, 1.75)});
    // From 1 s, 10 s of source at double speed: ends at 6 s.
    const Timeline fast = timelineOf({sampleClip("fast", 1, 0, 10, 2)});
    // Speed 0 counts as 0.01: 0.01 s of source lasts 1 s.
    const Timeline stopped = timelineOf({sampleClip("stopped", 0, 0, 0.01, 0)});
    const Timeline empty = timelineOf({});
    struct ScrubCase {
        const char* name;
        const Timeline* timeline;
        double x;
        bool shift;
        double time;
    };
    // At 5.2 s the edges 5 and 5.1 are 0.2 and 0.1 away, so 5.1 wins. In the tie, 3.125 lies
    // exactly 0.125 from both 3 and 3.25; these values are exact in binary, so list order decides
    // and not rounding. A null timeline has neither an upper bound nor edges: 10000 / 80 gives
    // 125.
    const ScrubCase cases[] = {
        {"a press in the middle", &tenSeconds, 400, false, 5},
        {"in the room after the last clip", &tenSeconds, 820, false, 10},
        {"left of the content", &tenSeconds, -30, false, 0},
        {"shift: the first clip's end is nearest", &tenSeconds, 4.95 * 80, true, 5},
        {"shift: the end 0.2 s away does not count", &tenSeconds, 5.2 * 80, true, 5.1},
        {"shift: nothing near", &tenSeconds, 4 * 80, true, 4},
        {"without shift nothing snaps", &tenSeconds, 4.95 * 80, false, 4.95},
        {"shift: the first of two equally near edges", &tie, 3.125 * 80, true, 3},
        {"shift: a double-speed clip's end", &fast, 5.9 * 80, true, 6},
        {"shift: a stopped clip's end", &stopped, 0.9 * 80, true, 1},
        {"an empty project", &empty, 400, false, 0},
        {"no project: no upper bound", nullptr, 10000, false, 125},
        {"no project: no snap", nullptr, 5.05 * 80, true, 5.05},
        {"no project: not before 0", nullptr, -1, false, 0},
    };
    for (const ScrubCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(scrubTime(c.timeline, c.x, 80, c.shift), c.time, 1e-9);
    }
}

// The rows start at 3 and are 6 apart: 3 + 64 + 6 = 73, then 73 + 48 + 6 = 127. A gap is split in
// the middle, and the middle itself belongs to the lower row: between 67 and 73, 69.9 is still row
// 0 and 70 is row 1. Points above or below all rows go to the first or last one, and without rows
// the answer is 0.
TEST(TimelineMove, RowsAreFoundAtAPointAndTheNearerRowWinsInAGap)
{
    const std::vector<Timeline::Track> rows = Timeline::defaultTracks();   // rows 3-67, 73-121, 127-175
    struct RowCase {
        double y;
        std::size_t row;
    };
    const RowCase cases[] = {{-40, 0}, {0, 0}, {3, 0}, {35, 0}, {66.9, 0}, {67, 0}, {69.9, 0}, {70, 1}, {73, 1},
                             {93, 1}, {120.9, 1}, {123.9, 1}, {124, 2}, {127, 2}, {174, 2}, {175, 2}, {900, 2}};
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(trackIndexAtY(rows, c.y), c.row);
    }
    EXPECT_EQ(trackIndexAtY({}, 50), 0u);
}

TEST(TimelineMove, ADragSnapsEitherEdgeToOtherClipsAndFindsTheRowFromTheTravel)
{
    const std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    // The moved clip is 2 s long on the first row, starting at 10 s.
    const Clip moved = sampleClip("moved", 10, 0, 2, 1, 0);
    const Clip earlier = sampleClip("earlier", 0, 0, 4, 1, 1);   // ends at 4
    const Clip later = sampleClip("later", 8, 0, 1, 1, 2);       // 8 to 9
    const Clip twin = sampleClip("twin", 4, 0, 3, 1, 2);         // starts at 4 too, later in the list
    const Timeline timeline{{earlier, moved, later, twin}, rows};
    // Turns a wanted start time into the travel that leads there, since the clip begins at 10 s:
    // 4.08 s becomes -5.92 * 80 pixels.
    const auto dx = [](double seconds) { return (seconds - 10) * 80; };
    struct MoveCase {
        const char* name;
        double dx;
        double dy;
        ClipEdits::ClipPlacement placement;
    };
    // The start is tried first, then the end. For 5.95 the end lies at 7.95, snaps to 8 and puts
    // the start at 6. Vertical travel counts from the middle of the row, 3 + 32 = 35 for the first
    // one: 32 down reaches 67, its bottom edge, and 38 down reaches 73, the top of the second row.
    const MoveCase cases[] = {
        {"0.08 s after an end snaps to it", dx(4.08), 0, {4, 0}},
        {"0.15 s after an end does not snap", dx(4.15), 0, {4.15, 0}},
        {"the end snaps last and decides", dx(5.95), 0, {6, 0}},
        {"the start within 0.1 of an edge, the end of none", dx(7.95), 0, {8, 0}},
        {"dragged past 0", -2000, 0, {0, 0}},
        {"30 down keeps the row", 0, 30, {10, 0}},
        {"31 down looks the row up: the gap's nearer row", 0, 31, {10, 0}},
        {"32 down: the gap, nearer the first row", 0, 32, {10, 0}},
        {"38 down: the first point of the second row", 0, 38, {10, 1}},
        {"58 down: inside the second row", 0, 58, {10, 1}},
        {"above the top: the first row", 0, -60, {10, 0}},
        {"far below: the last row", 0, 400, {10, 2}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is compared with a tolerance in time but exactly in row, since the time
        // passes through a division by the zoom.
        const ClipEdits::ClipPlacement placement = placementAfterDrag(timeline, rows, moved, c.dx, c.dy, 80);
        EXPECT_NEAR(placement.timelineStart, c.placement.timelineStart, 1e-9);
        EXPECT_EQ(placement.trackIndex, c.placement.trackIndex);
    }

    // An end snap that would start before 0 starts at 0: a 2 s clip whose end nears 1.95.
    const Clip early = sampleClip("early", 0, 0, 1.95, 1, 0);
    const Clip wide = sampleClip("wide", 5, 0, 3, 1, 0);
    const Timeline nearZero{{early, wide}, rows};
    EXPECT_NEAR(placementAfterDrag(nearZero, rows, wide, -5 * 80 + 0.5, 0, 80).timelineStart, 0, 1e-9);
    // Equally near edges: the clip earlier in the list gives its edge.
    EXPECT_EQ(ClipEdits::snappedToClipBoundary(timeline, 4.05, moved.id), std::optional<double>(4));
    EXPECT_EQ(ClipEdits::snappedToClipBoundary(timeline, 10.05, moved.id), std::nullopt) << "its own edges never attract";

    // A stored row out of range is kept for a small travel.
    Clip far = moved;
    // Row 7 does not exist, but a travel of 20 is too small to look a row up, so the stored value
    // survives. For -60 the clip counts as drawn on the last row, whose middle is 127 + 24 = 151;
    // 151 - 60 = 91 lies in row 1.
    far.trackIndex = 7;
    EXPECT_EQ(placementAfterDrag(timeline, rows, far, 0, 20, 80).trackIndex, 7);
    EXPECT_EQ(placementAfterDrag(timeline, rows, far, 0, -60, 80).trackIndex, 1) << "moved from the last row it is drawn on";
}

TEST(TimelineTrim, TheTooltipShowsTheSignedTravelInSeconds)
{
    struct TipCase {
        double dx;
        const char* text;
    };
    // Pixels divided by 80 with one decimal: -40 gives -0.5. The sign is shown for zero too.
    for (const TipCase& c : {TipCase{0, "+0.0s"}, TipCase{-40, "-0.5s"}, TipCase{120, "+1.5s"}, TipCase{4000, "+50.0s"}}) {
        SCOPED_TRACE(c.dx);
        EXPECT_EQ(trimTooltip(c.dx, 80), c.text);
    }
}

TEST(TimelineZoom, StepsOfAQuarterHeldToTheLimits)
{
    // Each step starts from the previous result. The seventh gives about 381.47, the next would be
    // about 476.8 and is held at 400, and a further step stays there.
    const double in[] = {100, 125, 156.25, 195.3125, 244.140625, 305.17578125, 381.4697265625, 400, 400};
    double p = 80;
    for (const double expected : in) {
        p = zoomed(p, 1.25);
        EXPECT_DOUBLE_EQ(p, expected);
    }
    // 0.8 has no exact binary form, so errors add up from step to step and a tolerance is needed,
    // while the steps of 1.25 above are exact. The step after 16.777216 would give about 13.4 and
    // is held at 16.
    const double out[] = {64, 51.2, 40.96, 32.768, 26.2144, 20.97152, 16.777216, 16, 16};
    p = 80;
    for (const double expected : out) {
        p = zoomed(p, 0.8);
        EXPECT_NEAR(p, expected, 1e-6);
    }
}

TEST(TimelineTracks, AResizeFollowsTheDragFromItsStartWithinTheLimits)
{
    Project project = sampleProject("Rows");   // heights 64, 48, 48
    struct ResizeCase {
        const char* name;
        std::size_t row;
        std::vector<double> moves;
        double height;
    };
    // Each move carries the whole travel since the press, not the step since the last move. So 30,
    // 90, -10, 20 ends at 64 + 20 = 84; adding them up would give 194 and hit the limit of 160.
    // Going 100 up from 48 is held at the lower limit of 32.
    const ResizeCase cases[] = {
        {"200 down from 64", 0, {200}, 160},
        {"100 up from 48", 1, {-100}, 32},
        {"back and forth ends where the pointer is", 0, {30, 90, -10, 20}, 84},
        {"a half pixel is kept", 2, {0.5}, 48.5},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new resize for each case. The first and third both begin at 64 on the same row, so
        // this also relies on move only returning the height and not writing it to the project.
        TrackResize resize;
        std::optional<double> height;
        for (const double dy : c.moves)
            height = resize.move(project, c.row, dy);
        ASSERT_TRUE(height);
        EXPECT_DOUBLE_EQ(*height, c.height);
        EXPECT_EQ(resize.trackIndex(), std::optional<std::size_t>(c.row));
        // True tells the caller that a resize was under way; the second call finds none and
        // returns false.
        EXPECT_TRUE(resize.end());
        EXPECT_EQ(resize.trackIndex(), std::nullopt);
        EXPECT_FALSE(resize.end()) << "idle again";
    }
}

TEST(TimelineTracks, AResizeStartsFromTheHeightWhenItBeganNotTheHeightNow)
{
    Project project = sampleProject("Rows");
    TrackResize resize;
    ASSERT_EQ(resize.move(project, 0, 10), std::optional<double>(74));
    project.timeline.tracks[0].height = 74;   // what the widget writes between moves
    // 64 + 20, not 74 + 20: measuring from the height just written would count the first 10 pixels
    // twice and make the row run away from the pointer.
    EXPECT_EQ(resize.move(project, 0, 20), std::optional<double>(84));
    // Another row starts afresh from its own height.
    EXPECT_EQ(resize.move(project, 1, 5), std::optional<double>(53));
    EXPECT_EQ(resize.trackIndex(), std::optional<std::size_t>(1));
    EXPECT_TRUE(resize.end());

    // A stored height outside the limits is brought inside by a move of 0.
    project.timeline.tracks[2].height = 200;
    EXPECT_EQ(resize.move(project, 2, 0), std::optional<double>(160));
    // No such row: nothing starts.
    TrackResize none;
    // The sample project has rows 0 to 2. A refused move leaves the resize idle, which is why
    // end() then has nothing to end.
    EXPECT_EQ(none.move(project, 3, 10), std::nullopt);
    EXPECT_FALSE(none.end());
}

} // namespace
