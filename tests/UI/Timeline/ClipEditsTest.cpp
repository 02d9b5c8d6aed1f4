/*
 * Tests the arithmetic behind dragging and trimming clips, without any widget. A drag turns pixel
 * travel into a start time, which may snap to another clip's edge, and into a row. A trim preview
 * works out the moved edge from an untouched snapshot and writes it into a live project. Ripple
 * then compares the live project with the one before the trim and shifts the later clips by as
 * much as the trimmed clip's end moved. Horizontal travel is at 80 pixels a second throughout.
 */
#include "UI/Timeline/ClipEdits.h"

#include "Document/ProjectSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace ClipEdits;

TEST(ClipMove, RowsAreFoundAtAPointAndTheNearerRowWinsInAGap)
{
    const std::vector<Timeline::Track> rows = Timeline::defaultTracks();   // rows 3-67, 73-121, 127-175
    struct RowCase {
        double y;
        std::size_t row;
    };
    // The 6 pixel gaps are split in the middle, and the middle itself belongs to the lower row: 70
    // between 67 and 73, 124 between 121 and 127. Points above the first row or below the last
    // take the nearest one.
    const RowCase cases[] = {{-40, 0}, {0, 0}, {3, 0}, {35, 0}, {66.9, 0}, {67, 0}, {69.9, 0}, {70, 1}, {73, 1},
                             {93, 1}, {120.9, 1}, {123.9, 1}, {124, 2}, {127, 2}, {174, 2}, {175, 2}, {900, 2}};
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(trackIndexAtY(rows, c.y), c.row);
    }
    // With no rows the answer is still 0, so a caller must not index an empty list with it.
    EXPECT_EQ(trackIndexAtY({}, 50), 0u);
}

TEST(ClipMove, ADragSnapsEitherEdgeToOtherClipsAndFindsTheRowFromTheTravel)
{
    const std::vector<Timeline::Track> rows = Timeline::defaultTracks();
    // The moved clip is 2 s long on the first row, starting at 10 s.
    const Clip moved = sampleClip("moved", 10, 0, 2, 1, 0);
    const Clip earlier = sampleClip("earlier", 0, 0, 4, 1, 1);   // ends at 4
    const Clip later = sampleClip("later", 8, 0, 1, 1, 2);       // 8 to 9
    const Clip twin = sampleClip("twin", 4, 0, 3, 1, 2);         // starts at 4 too, later in the list
    const Timeline timeline{{earlier, moved, later, twin}, rows};
    // The travel that brings the clip's start from 10 s to the given time: for 4.08 s it is -5.92
    // * 80 = -473.6 pixels.
    const auto dx = [](double seconds) { return (seconds - 10) * 80; };
    struct MoveCase {
        const char* name;
        double dx;
        double dy;
        ClipPlacement placement;
    };
    // Edges attract within 0.1 s. At 5.95 the 2 s clip ends at 7.95, so its end snaps to 8 and the
    // start becomes 6. A vertical travel of up to 30 keeps the row; beyond that the row is looked
    // up at the middle of the clip's row plus the travel, so 38 down from 35 gives 73, the second
    // row's first point.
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
        const ClipPlacement placement = placementAfterDrag(timeline, rows, moved, c.dx, c.dy, 80);
        EXPECT_NEAR(placement.timelineStart, c.placement.timelineStart, 1e-9);
        EXPECT_EQ(placement.trackIndex, c.placement.trackIndex);
    }

    // An end snap that would start before 0 starts at 0: a 2 s clip whose end nears 1.95.
    const Clip early = sampleClip("early", 0, 0, 1.95, 1, 0);
    const Clip wide = sampleClip("wide", 5, 0, 3, 1, 0);
    const Timeline nearZero{{early, wide}, rows};
    EXPECT_NEAR(placementAfterDrag(nearZero, rows, wide, -5 * 80 + 0.5, 0, 80).timelineStart, 0, 1e-9);
    // Equally near edges: the clip earlier in the list gives its edge.
    EXPECT_EQ(snappedToClipBoundary(timeline, 4.05, moved.id), std::optional<double>(4));
    // 10.05 is just 0.05 s from the moved clip's own start, so only leaving the clip out by its id
    // prevents a snap. The nearest other edge is at 9.
    EXPECT_EQ(snappedToClipBoundary(timeline, 10.05, moved.id), std::nullopt) << "its own edges never attract";

    // A stored row out of range is kept for a small travel.
    Clip far = moved;
    far.trackIndex = 7;
    EXPECT_EQ(placementAfterDrag(timeline, rows, far, 0, 20, 80).trackIndex, 7);
    // The last of the three rows has its middle at 151, and 60 up from there is 91, inside the
    // second row.
    EXPECT_EQ(placementAfterDrag(timeline, rows, far, 0, -60, 80).trackIndex, 1) << "moved from the last row it is drawn on";
}

TEST(ClipTrim, AnEdgeFollowsThePointerFromTheSnapshot)
{
    Project snapshot = sampleProject("Trim");
    const Clip clip = sampleClip("clip", 10, 1, 5, 1);
    const Clip fast = sampleClip("fast", 20, 0, 4, 2);
    snapshot.timeline.clips = {clip, fast};
    struct TrimCase {
        const char* name;
        const Clip* clip;
        bool isLeft;
        double dx;
        double sourceIn;
        double sourceOut;
        double timelineStart;
    };
    // 80 pixels are 1 s. Moving the start 2 s left would put the in point at -1; it stops at 0, so
    // the clip's start moves by 1 s only, to 9. Moving it 5 s right stops with 0.1 s of source
    // left, so it travels 3.9 s, to 13.9. At speed 2 one second on the timeline takes two of
    // source, so the out point goes from 4 to 6.
    const TrimCase cases[] = {
        {"start 80 left", &clip, true, -80, 0, 5, 9},
        {"start 160 left: the in point stays at 0", &clip, true, -160, 0, 5, 9},
        {"start 400 right: 0.1 s of source remains", &clip, true, 400, 4.9, 5, 13.9},
        {"end 400 left", &clip, false, -400, 1, 1.1, 10},
        {"end 80 right, no upper limit", &clip, false, 800, 1, 15, 10},
        {"end 80 right at double speed: 2 s of source", &fast, false, 80, 0, 6, 20},
        {"away and back", &clip, true, 0, 1, 5, 10},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project live = snapshot;
        // Earlier travel leaves no trace: each step starts from the snapshot.
        applyTrimPreview(live, snapshot, c.clip->id, c.isLeft, 3.3);
        applyTrimPreview(live, snapshot, c.clip->id, c.isLeft, c.dx / 80);
        const Clip& trimmed = *live.timeline.clip(c.clip->id);
        EXPECT_NEAR(trimmed.sourceIn.seconds, c.sourceIn, 1e-9);
        EXPECT_NEAR(trimmed.sourceOut.seconds, c.sourceOut, 1e-9);
        EXPECT_NEAR(trimmed.timelineStart.seconds, c.timelineStart, 1e-9);
    }
    // A clip gone from either project changes nothing.
    Project live = snapshot;
    // The first clip is the one trimmed below: its id is still in the snapshot but no longer in
    // the live project. Comparing whole projects shows that the other clip is left alone as well.
    live.timeline.clips.erase(live.timeline.clips.begin());
    const Project unchanged = live;
    applyTrimPreview(live, snapshot, clip.id, true, 1);
    EXPECT_EQ(live, unchanged);
}

TEST(ClipTrim, RippleMovesWhatStartsAtOrAfterTheOldEndOnEveryRow)
{
    Project before = sampleProject("Ripple");
    const Clip trimmed = sampleClip("trimmed", 10, 0, 4, 1, 0);   // ends at 14
    const Clip atEnd = sampleClip("at end", 14, 0, 1, 1, 0);
    // Ripple allows a small tolerance at the old end of 14: a start 0.0005 s before it still
    // counts as following and moves, while one 0.01 s before it counts as overlapping and stays.
    const Clip justBefore = sampleClip("just before", 13.9995, 0, 1, 1, 1);
    const Clip overlapping = sampleClip("overlapping", 13.99, 0, 1, 1, 1);
    const Clip otherRow = sampleClip("other row", 15, 0, 1, 1, 2);
    const Clip early = sampleClip("early", 2, 0, 1, 1, 2);
    before.timeline.clips = {trimmed, atEnd, justBefore, overlapping, otherRow, early};

    Project live = before;
    // Pulling the end back by 2 s moves it from 14 to 12, so each clip that follows shifts by -2,
    // whichever row it is on.
    applyTrimPreview(live, before, trimmed.id, false, -2);
    ASSERT_TRUE(ripple(live, before, trimmed.id));
    const auto startOf = [&live](const Clip& clip) { return live.timeline.clip(clip.id)->timelineStart.seconds; };
    EXPECT_NEAR(startOf(atEnd), 12, 1e-9);
    EXPECT_NEAR(startOf(justBefore), 11.9995, 1e-9);
    // Clips outside the ripple are compared exactly, since their starts must stay untouched and
    // not merely close.
    EXPECT_EQ(startOf(overlapping), 13.99);
    EXPECT_NEAR(startOf(otherRow), 13, 1e-9);
    EXPECT_EQ(startOf(early), 2);
    EXPECT_EQ(startOf(trimmed), 10);

    // A clip that would move before 0 stops at 0: the trimmed clip starts before 0 (as a
    // file may have it), so its end moves further back than the later clip's start.
    Project shortened = sampleProject("Clamp");
    const Clip longOne = sampleClip("long", -5, 0, 10);   // ends at 5
    const Clip after = sampleClip("after", 5, 0, 1);
    shortened.timeline.clips = {longOne, after};
    Project cut = shortened;
    // The end moves by -9.9, which would take the later clip from 5 to -4.9; its start is held at
    // 0 instead.
    applyTrimPreview(cut, shortened, longOne.id, false, -9.9);   // now ends at -4.9
    ASSERT_TRUE(ripple(cut, shortened, longOne.id));
    EXPECT_EQ(cut.timeline.clips[1].timelineStart.seconds, 0);

    // A start trim keeps the end: nothing ripples.
    Project startTrim = before;
    // In point and start both move by 1 s, so the clip now starts at 11 and still ends at 14.
    // Ripple reports false because the end did not move.
    applyTrimPreview(startTrim, before, trimmed.id, true, 1);
    const Project unrippled = startTrim;
    EXPECT_FALSE(ripple(startTrim, before, trimmed.id));
    EXPECT_EQ(startTrim, unrippled);
}

TEST(ClipTrim, TheTooltipShowsTheSignedTravelInSeconds)
{
    struct TipCase {
        double dx;
        const char* text;
    };
    // The text comes from travel and scale alone, -40 / 80 = -0.5, so it is not limited by the
    // clip's length. Zero carries a plus sign.
    for (const TipCase& c : {TipCase{0, "+0.0s"}, TipCase{-40, "-0.5s"}, TipCase{120, "+1.5s"}, TipCase{4000, "+50.0s"}}) {
        SCOPED_TRACE(c.dx);
        EXPECT_EQ(trimTooltip(c.dx, 80), c.text);
    }
}

} // namespace
