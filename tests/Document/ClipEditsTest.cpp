/*
 * Checks the edits made to clips on a timeline: trimming, rippling, deleting, snapping, moving and
 * splitting, and also the flags of rows. The edits change the project or timeline passed in, and
 * several return whether they did anything. Trim and ripple work as a pair: applyTrimPreview
 * writes the new edge into a live project from an untouched snapshot, then ripple compares the two
 * and moves the later clips. Source time and timeline time differ by the clip's speed, so at speed
 * 2, 2 s of source take 1 s. An unknown id must leave everything as it was.
 */
#include "Document/ClipEdits.h"

#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace ClipEdits;

TEST(ClipTrim, AnEdgeFollowsThePointerFromTheSnapshot)
{
    Project snapshot = sampleProject("Trim");
    // The numbers are timeline start, source in, source out and speed, with the row as an optional
    // last one. This clip plays source 1 to 5 at 10 to 14; the fast one plays 4 s of source in 2
    // s.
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
    // The loop divides dx by 80 to get timeline seconds. A start trim moves in point and start
    // together and keeps the end: -80 is -1 s, so they go from 1 to 0 and from 10 to 9. The in
    // point stops at 0, and 0.1 s of source must remain, which is why 400, or 5 s, gives 4.9 and
    // 13.9 and not 6 and 15.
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
        // For the fast clip, 80 is 1 s of timeline, which at speed 2 adds 2 s of source: the out
        // point goes from 4 to 6.
        applyTrimPreview(live, snapshot, c.clip->id, c.isLeft, c.dx / 80);
        const Clip& trimmed = *live.timeline.clip(c.clip->id);
        EXPECT_NEAR(trimmed.sourceIn.seconds, c.sourceIn, 1e-9);
        EXPECT_NEAR(trimmed.sourceOut.seconds, c.sourceOut, 1e-9);
        EXPECT_NEAR(trimmed.timelineStart.seconds, c.timelineStart, 1e-9);
    }
    // A clip gone from either project changes nothing.
    Project live = snapshot;
    // The clip disappears from the live project while the snapshot still has it.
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
    // Starts 0.5 ms before the old end and still moves, while the next clip, 10 ms before it,
    // stays. The comparison has a small tolerance that lies between the two.
    const Clip justBefore = sampleClip("just before", 13.9995, 0, 1, 1, 1);
    const Clip overlapping = sampleClip("overlapping", 13.99, 0, 1, 1, 1);
    const Clip otherRow = sampleClip("other row", 15, 0, 1, 1, 2);
    const Clip early = sampleClip("early", 2, 0, 1, 1, 2);
    before.timeline.clips = {trimmed, atEnd, justBefore, overlapping, otherRow, early};

    Project live = before;
    // The end goes from 14 to 12. Ripple takes the old end from the project before the trim and
    // the new one from the live project, so the trim has to come first; the later clips then shift
    // by -2 s.
    applyTrimPreview(live, before, trimmed.id, false, -2);
    ASSERT_TRUE(ripple(live, before, trimmed.id));
    const auto startOf = [&live](const Clip& clip) { return live.timeline.clip(clip.id)->timelineStart.seconds; };
    EXPECT_NEAR(startOf(atEnd), 12, 1e-9);
    EXPECT_NEAR(startOf(justBefore), 11.9995, 1e-9);
    // Clips that stay are compared exactly, because their starts must not be rewritten even with a
    // rounding error.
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
    // The end moves by -9.9 s, from 5 to -4.9. The same shift would put the later clip at -4.9
    // too, so it is held at 0.
    applyTrimPreview(cut, shortened, longOne.id, false, -9.9);   // now ends at -4.9
    ASSERT_TRUE(ripple(cut, shortened, longOne.id));
    EXPECT_EQ(cut.timeline.clips[1].timelineStart.seconds, 0);

    // A start trim keeps the end: nothing ripples.
    Project startTrim = before;
    // The start goes to 11 and 3 s of source remain, so the end is still 14 and ripple reports
    // false.
    applyTrimPreview(startTrim, before, trimmed.id, true, 1);
    const Project unrippled = startTrim;
    EXPECT_FALSE(ripple(startTrim, before, trimmed.id));
    EXPECT_EQ(startTrim, unrippled);
}

// Deleting b (4 to 6 on row 0): with ripple, the later clips of row 0 move back 2 s (not
// before 0), those of other rows and the earlier ones stay; without, only b goes.
TEST(ClipDelete, RippleClosesTheGapOnTheClipsRowOnly)
{
    Timeline timeline;
    const Clip a = sampleClip("a", 0, 0, 4);
    const Clip b = sampleClip("b", 4, 0, 4, 2);
    const Clip c = sampleClip("c", 6, 0, 1);
    const Clip d = sampleClip("d", 9.5, 0, 1);
    const Clip music = sampleClip("music", 6, 0, 3, 1, 2);
    // Starts 0.5 ms before b ends but counts as later within the tolerance, so it moves from
    // 5.9995 to 3.9995.
    const Clip nearEnd = sampleClip("near", 5.9995, 0, 1, 1, 0);
    timeline.clips = {a, b, c, d, music, nearEnd};
    struct Case {
        bool ripple;
        std::vector<double> starts;   // a, c, d, music, near
    };
    // The remaining clips keep their order in the list, so index 1 is c once b is gone. With
    // ripple, d goes from 9.5 to 7.5, and the gap between c and d keeps its length.
    for (const Case& k : {Case{true, {0, 4, 7.5, 6, 3.9995}}, Case{false, {0, 6, 9.5, 6, 5.9995}}}) {
        SCOPED_TRACE(k.ripple);
        Timeline edited = timeline;
        ASSERT_TRUE(deleteClip(edited, b.id, k.ripple));
        ASSERT_EQ(edited.clips.size(), 5u);
        for (std::size_t i = 0; i < k.starts.size(); ++i)
            EXPECT_NEAR(edited.clips[i].timelineStart.seconds, k.starts[i], 1e-9) << edited.clips[i].name;
    }
    Timeline unchanged = timeline;
    EXPECT_FALSE(deleteClip(unchanged, Uuid::random(), true));
    EXPECT_EQ(unchanged, timeline);
}

TEST(ClipDelete, ARowRippleMovesByTheChangeAndNeverBeforeZero)
{
    Timeline timeline;
    timeline.clips = {sampleClip("changed", 0, 0, 4), sampleClip("after", 4, 0, 2), sampleClip("other row", 4, 0, 2, 1, 1)};
    const Uuid changed = timeline.clips[0].id;
    // The arguments after the timeline are the row, the time from which clips count as later, the
    // change in seconds and the clip to leave out. The clip at 4 goes to 7, and the one on row 1
    // stays.
    EXPECT_TRUE(rippleRow(timeline, 0, 4, 3, changed));   // a slower clip pushes
    EXPECT_EQ(timeline.clips[1].timelineStart.seconds, 7);
    EXPECT_EQ(timeline.clips[2].timelineStart.seconds, 4);
    // 7 - 20 would be -13, so the clip stops at 0.
    EXPECT_TRUE(rippleRow(timeline, 0, 7, -20, changed));
    EXPECT_EQ(timeline.clips[1].timelineStart.seconds, 0);
    EXPECT_EQ(timeline.clips[0].timelineStart.seconds, 0) << "the changed clip itself stays";
    // A clip now starts at 0 and would qualify, so the false comes from the change itself: 0.5 ms
    // is too small to count.
    EXPECT_FALSE(rippleRow(timeline, 0, 0, 0.0005, changed)) << "no change of length";
}

TEST(ClipSnap, SnapCandidatesAreStrictlyNearerThanTheTolerance)
{
    const Timeline timeline = timelineOf({sampleClip("a", 2, 0, 3)});
    // The clip runs from 2 to 5. 1.81 and 5.19 are both 0.19 s from an edge and snap to it; 1.75
    // is 0.25 s away, which is too far, and gives no value.
    EXPECT_EQ(snappedToClipBoundary(timeline, 1.81), std::optional<double>(2));
    EXPECT_EQ(snappedToClipBoundary(timeline, 5.19), std::optional<double>(5));
    EXPECT_EQ(snappedToClipBoundary(timeline, 1.75), std::nullopt);
}

// A drop onto a clip of the same row goes before or after it, never over it; another row
// is left alone. Row 0 holds a (0 to 5), b (5 to 9) and c (12 to 15), the moved clip m
// (2 s) sits at 16; o (6 to 10) is on row 1.
TEST(ClipMove, ADropOntoAClipOfItsRowNeverCoversIt)
{
    Timeline timeline;
    timeline.clips = {sampleClip("a", 0, 0, 5), sampleClip("b", 5, 0, 4), sampleClip("c", 12, 0, 3),
                      sampleClip("m", 16, 0, 4, 2), sampleClip("o", 6, 0, 4, 1, 1)};
    const Uuid moved = timeline.clips[3].id;
    struct Case {
        const char* name;
        double start;
        std::int64_t row;
        bool ripple;
        std::vector<double> starts;   // a, b, c, m, o
    };
    // The half in which the drop falls decides the side. 5.5 is in b's first half, so with ripple
    // m takes 5 to 7, and b and c move on by its 2 s, to 7 and 14. 7.5 is in the second half, so m
    // goes to 9, where the gap up to 12 holds it and nothing else moves.
    const Case cases[] = {
        {"b's first half, ripple: before b, b and c move along", 5.5, 0, true, {0, 7, 14, 5, 6}},
        {"a's first half, ripple: at the row's start", 1, 0, true, {2, 7, 14, 0, 6}},
        {"a's second half, ripple: after a", 3, 0, true, {0, 7, 14, 5, 6}},
        {"b's second half, ripple: after b, the gap takes it", 7.5, 0, true, {0, 5, 12, 9, 6}},
        {"from a gap into c, ripple: c moves by the overlap", 10.5, 0, true, {0, 5, 12.5, 10.5, 6}},
        {"b's first half, no ripple: the nearest free room", 5.5, 0, false, {0, 5, 12, 9, 6}},
        {"a's second half, no ripple", 3, 0, false, {0, 5, 12, 9, 6}},
        {"c's first half, no ripple, as near both ways: before", 12.5, 0, false, {0, 5, 12, 10, 6}},
        {"c's second half, no ripple: after", 14, 0, false, {0, 5, 12, 15, 6}},
        {"into a gap: where it was dropped", 9.5, 0, true, {0, 5, 12, 9.5, 6}},
        {"its own place", 16, 0, false, {0, 5, 12, 16, 6}},
        {"over b from another row: overlaps across rows stay", 5.5, 2, true, {0, 5, 12, 5.5, 6}},
        {"onto o on row 1, ripple: before o", 6.5, 1, true, {0, 5, 12, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline edited = timeline;
        // Without ripple the others stay and m takes the nearest start with 2 s of room. From 12.5
        // the starts 10 and 15 are both 2.5 s away, and the earlier one wins; from 14, 15 is 1 s
        // away and is taken.
        placeClip(edited, moved, {c.start, c.row}, c.ripple);
        ASSERT_EQ(edited.clips.size(), 5u);
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_NEAR(edited.clips[i].timelineStart.seconds, c.starts[i], 1e-9) << edited.clips[i].name;
        // m is still at index 3: placing a clip changes its start and row but not the order of the
        // list, which the comparison by index above relies on.
        EXPECT_EQ(edited.clips[3].trackIndex, c.row);
        for (const Clip& one : edited.clips)
            for (const Clip& other : edited.clips)
                if (one.id != other.id && one.trackIndex == other.trackIndex) {
                    // Two clips overlap when each starts before the other ends. The 1e-9 lets
                    // clips that merely touch pass in spite of rounding.
                    EXPECT_FALSE(one.timelineStart.seconds < clipEnd(other) - 1e-9 && other.timelineStart.seconds < clipEnd(one) - 1e-9)
                        << one.name << " over " << other.name;
                }
        // Room must come from moving clips; shortening a neighbour to make it would show up here.
        for (std::size_t i = 0; i < edited.clips.size(); ++i)
            EXPECT_EQ(edited.clips[i].sourceOut, timeline.clips[i].sourceOut) << "nothing trimmed";
    }
    Timeline unchanged = timeline;
    placeClip(unchanged, Uuid::random(), {1, 0}, true);
    EXPECT_EQ(unchanged, timeline);
}

TEST(ClipSplit, TheIntroExampleCutsAtTheSourceTimeUnderThePlayhead)
{
    // Source 4 to 14 at speed 2 fills 2 to 7 on the timeline. At 3 the playhead is 1 s into the
    // clip, which is 2 s of source, so the cut falls at 4 + 2 = 6.
    Clip intro = sampleClip("Intro", 2, 4, 14, 2);
    // The key must still be at 8 in both parts, because a split copies the track whole.
    intro.zoomTrack = KeyframeTrack<NormalizedRect>({{ProjectTime{8}, NormalizedRect::unit, {}}});
    const Clip other = sampleClip("Other", 20, 0, 2);
    Timeline timeline = timelineOf({intro, other});
    // The result is read before the split, which appends to the list of clips and could leave a
    // pointer into it stale.
    const Clip* found = clipToSplit(timeline, 3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, intro.id);

    // The caller chooses the id of the second part, so the expected clip can be written out in
    // full.
    const Uuid secondID = Uuid::random();
    splitClip(timeline, intro.id, 3, secondID);
    ASSERT_EQ(timeline.clips.size(), 3u);
    Clip first = intro;
    first.sourceOut = ProjectTime{6};
    EXPECT_EQ(timeline.clips[0], first) << "the first part keeps its id, name and place";
    EXPECT_EQ(timeline.clips[1], other);
    Clip second = intro;
    second.id = secondID;
    second.name = "Intro (2)";
    second.sourceIn = ProjectTime{6};
    second.timelineStart = ProjectTime{3};
    EXPECT_EQ(timeline.clips[2], second) << "appended, keys unshifted, everything else copied";
    EXPECT_DOUBLE_EQ(timeline.clips[0].timelineDuration().seconds, 1);
    EXPECT_DOUBLE_EQ(timeline.clips[2].timelineDuration().seconds, 4);

    // Right away at the same time: the playhead sits on both parts' edges.
    EXPECT_EQ(clipToSplit(timeline, 3), nullptr);
    // A clip that is gone is left alone.
    const Timeline before = timeline;
    splitClip(timeline, Uuid::random(), 3.5, Uuid::random());
    EXPECT_EQ(timeline, before);
}

TEST(ClipSplit, OnlyAClipHoldingThePlayheadWellInsideItsEndsIsCut)
{
    const Clip clip = sampleClip("one", 1, 0, 3);
    const Timeline timeline = timelineOf({clip});
    struct MarginCase {
        double t;
        bool splits;
    };
    // The clip runs from 1 to 4. 1.05 and 3.95 are 0.05 s from an end and too close to cut, 1.06
    // and 3.94 are far enough inside, and the last two times lie outside the clip.
    const MarginCase cases[] = {{1.05, false}, {1.06, true}, {3.95, false}, {3.94, true}, {0.5, false}, {4.5, false}};
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(clipToSplit(timeline, c.t) != nullptr, c.splits);
    }
    // Overlapping clips on different rows: only the earlier in the list is cut.
    const Clip top = sampleClip("top", 0, 0, 10, 1, 0);
    const Clip under = sampleClip("under", 2, 0, 10, 1, 1);
    // The order of the list counts, not the row: under is on row 1 but comes first, so it is
    // chosen over top on row 0.
    const Timeline overlapping = timelineOf({under, top});
    EXPECT_EQ(clipToSplit(overlapping, 5)->id, under.id);
}

TEST(TrackFlags, TogglesFlipOneFlagOfARowTheProjectHas)
{
    Project project = sampleProject("Rows");
    // The indexes below rely on this count: rows 0 to 2 exist, and 3 is the first that does not.
    ASSERT_EQ(project.timeline.tracks.size(), 3u);
    EXPECT_TRUE(toggleTrackFlag(project, 1, TrackFlag::muted));
    EXPECT_TRUE(toggleTrackFlag(project, 0, TrackFlag::locked));
    // This flag starts out true, so one toggle hides the row, while the muted and locked flags
    // above start false and are switched on.
    EXPECT_TRUE(toggleTrackFlag(project, 2, TrackFlag::visible));
    EXPECT_TRUE(project.timeline.tracks[1].muted);
    EXPECT_TRUE(project.timeline.tracks[0].locked);
    EXPECT_FALSE(project.timeline.tracks[2].visible);
    // Row 0 was locked but not muted, so muting row 1 must not reach it.
    EXPECT_FALSE(project.timeline.tracks[0].muted);
    const Project before = project;
    EXPECT_FALSE(toggleTrackFlag(project, 3, TrackFlag::muted));
    EXPECT_EQ(project, before);
    // A second toggle of the same flag brings back its first value.
    EXPECT_TRUE(toggleTrackFlag(project, 1, TrackFlag::muted));
    EXPECT_FALSE(project.timeline.tracks[1].muted);
}

} // namespace
