/*
 * Cuts selected silent and filler regions out of a clip and checks the stretches left between
 * them, which become new clips. Two shared helpers build the clip and the regions,
 * SilenceRemoval::plan turns them into kept stretches and pieces, and one test also applies the
 * plan to a whole project. A plan can be absent, so a test that reads one asserts it first. Region
 * and piece ranges are in source seconds, while a piece's start on the timeline depends on the
 * clip's speed as well.
 */
#include "Analysis/SilenceRemoval.h"

#include "Document/Project.h"

#include <gtest/gtest.h>

#include <cmath>

// Found by argument lookup, so it lives beside SilenceRemoval.
void PrintTo(const SilenceRemoval::Stretch& stretch, std::ostream* out)
{
    *out << "(" << stretch.start << ", " << stretch.end << ")";
}

namespace {

using Stretch = SilenceRemoval::Stretch;
using RemovalRegion = SilenceDetector::SilentRegion;

// A region to build, in source seconds. The defaults make it a selected silence, so a row may give
// just its start and end.
struct Cut {
    double start;
    double end;
    bool filler = false;
    // When false, the region is still handed to plan; only its id stays out of the selection.
    bool selected = true;
};

// What a resulting clip should hold: its source range and its place on the timeline, in seconds.
struct Piece {
    double sourceIn;
    double sourceOut;
    double timelineStart;
};

struct RemovalCase {
    const char* name;
    double speed;
    std::vector<Cut> cuts;
    // Includes stretches too short to become a clip, so this list can be longer than the pieces.
    std::vector<Stretch> kept;
    std::vector<Piece> pieces;
};

// A clip of source 2 to 12 at timeline 30 with looks, keyframes and captions to carry along.
Clip clipToCut(double speed)
{
    // The source range is 10 s long, so at speed 1 the clip plays from 30 to 40 on the timeline.
    // The expected numbers in the tests rest on these values.
    Clip clip;
    clip.id = Uuid::random();
    clip.name = "Take 1";
    clip.sourceVideoPath = "media/take.mov";
    clip.sourceAudioPath = "media/take-mic.m4a";
    clip.sourceIn = ProjectTime{2.0};
    clip.sourceOut = ProjectTime{12.0};
    clip.timelineStart = ProjectTime{30.0};
    clip.trackIndex = 1;
    clip.speed = speed;
    clip.zoomTrack.insert({ProjectTime{4.0}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, {}});
    clip.showKeystrokes = true;
    clip.captions = CaptionsTrack{};
    return clip;
}

// Turns cuts into regions in the order given, unsorted and unmerged, each with a random id. Ids of
// selected cuts are added to the caller's set, which is not cleared first, so pass a fresh one for
// each clip.
std::vector<RemovalRegion> regionsOf(const std::vector<Cut>& cuts, std::set<Uuid>& selected)
{
    std::vector<RemovalRegion> regions;
    for (const Cut& cut : cuts) {
        SilenceDetector::RegionType type = SilenceDetector::Silence{};
        if (cut.filler)
            type = SilenceDetector::FillerWord{"um"};
        regions.push_back({Uuid::random(), ProjectTime{cut.start}, ProjectTime{cut.end}, type});
        if (cut.selected)
            selected.insert(regions.back().id);
    }
    return regions;
}

// In the first row the clip covers 2 to 12. The region from 1 to 3 counts from 2, the regions 5 to
// 6 and 5.5 to 7 act as one from 5 to 7, and the last one stops at 12. That keeps 3 to 5 and 7 to
// 11.98; at speed 2 the first lasts 1 s, so the second starts at 31. At speed 0 or below the
// divisor is 0.01: 4 s of source advance the timeline by 400 s, from 30 to 430.
const RemovalCase kRemovalCases[] = {
    {"worked example", 2.0, {{1.0, 3.0}, {5.0, 6.0}, {5.5, 7.0}, {11.98, 15.0}},
     {{3.0, 5.0}, {7.0, 11.98}}, {{3.0, 5.0, 30.0}, {7.0, 11.98, 31.0}}},
    {"starts at the in point", 1.0, {{2.0, 4.0}}, {{4.0, 12.0}}, {{4.0, 12.0, 30.0}}},
    {"starts before the in point", 1.0, {{0.5, 3.0}}, {{3.0, 12.0}}, {{3.0, 12.0, 30.0}}},
    {"ends past the out point", 1.0, {{11.0, 13.0}}, {{2.0, 11.0}}, {{2.0, 11.0, 30.0}}},
    {"wholly after the out point", 1.0, {{13.0, 14.0}}, {{2.0, 12.0}}, {{2.0, 12.0, 30.0}}},
    {"wholly before the in point", 1.0, {{0.0, 1.5}}, {{2.0, 12.0}}, {{2.0, 12.0, 30.0}}},
    {"silence and filler overlapping", 1.0, {{5.0, 7.0, true}, {4.0, 6.0}}, {{2.0, 4.0}, {7.0, 12.0}},
     {{2.0, 4.0, 30.0}, {7.0, 12.0, 32.0}}},
    {"touching regions", 1.0, {{4.0, 5.0}, {5.0, 6.0}}, {{2.0, 4.0}, {6.0, 12.0}},
     {{2.0, 4.0, 30.0}, {6.0, 12.0, 32.0}}},
    {"0.04 s kept is dropped", 1.0, {{4.0, 5.0}, {5.04, 6.0}}, {{2.0, 4.0}, {5.0, 5.04}, {6.0, 12.0}},
     {{2.0, 4.0, 30.0}, {6.0, 12.0, 32.0}}},
    {"0.06 s kept is a piece", 1.0, {{4.0, 5.0}, {5.06, 6.0}}, {{2.0, 4.0}, {5.0, 5.06}, {6.0, 12.0}},
     {{2.0, 4.0, 30.0}, {5.0, 5.06, 32.0}, {6.0, 12.0, 32.06}}},
    {"speed 2 halves the advance", 2.0, {{6.0, 7.0}}, {{2.0, 6.0}, {7.0, 12.0}},
     {{2.0, 6.0, 30.0}, {7.0, 12.0, 32.0}}},
    {"speed 0 advances by length / 0.01", 0.0, {{6.0, 7.0}}, {{2.0, 6.0}, {7.0, 12.0}},
     {{2.0, 6.0, 30.0}, {7.0, 12.0, 430.0}}},
    {"speed -1 advances by length / 0.01", -1.0, {{6.0, 7.0}}, {{2.0, 6.0}, {7.0, 12.0}},
     {{2.0, 6.0, 30.0}, {7.0, 12.0, 430.0}}},
    {"unselected regions stay", 1.0, {{3.0, 4.0, false, false}, {6.0, 7.0}}, {{2.0, 6.0}, {7.0, 12.0}},
     {{2.0, 6.0, 30.0}, {7.0, 12.0, 34.0}}},
};

} // namespace

// Runs every row through plan with a fresh selection, comparing the kept stretches first and then
// each piece.
TEST(SilenceRemoval, KeepsWhatLiesBetweenTheSelectedRegions)
{
    for (const RemovalCase& c : kRemovalCases) {
        SCOPED_TRACE(c.name);
        const Clip clip = clipToCut(c.speed);
        std::set<Uuid> selected;
        const std::vector<RemovalRegion> regions = regionsOf(c.cuts, selected);
        const std::optional<SilenceRemoval> removal = SilenceRemoval::plan(clip, regions, selected);
        ASSERT_TRUE(removal);
        EXPECT_EQ(removal->kept, c.kept);
        // Must stop the test on a mismatch, since the loop indexes both lists by the expected
        // size.
        ASSERT_EQ(removal->pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const Clip& piece = removal->pieces[i];
            EXPECT_EQ(piece.sourceIn.seconds, c.pieces[i].sourceIn) << i;
            EXPECT_EQ(piece.sourceOut.seconds, c.pieces[i].sourceOut) << i;
            // The start comes out of divisions and sums, so it gets a tolerance; the source bounds
            // are compared exactly because they should be region or clip bounds taken over
            // unchanged.
            EXPECT_NEAR(piece.timelineStart.seconds, c.pieces[i].timelineStart, 1e-9) << i;
            EXPECT_GE(piece.sourceIn.seconds, clip.sourceIn.seconds);
            EXPECT_LE(piece.sourceOut.seconds, clip.sourceOut.seconds);
        }
    }
}

TEST(SilenceRemoval, PiecesAreCopiesWithNewIdsAndTheirOwnRange)
{
    const Clip clip = clipToCut(1.0);
    std::set<Uuid> selected;
    const std::vector<RemovalRegion> regions = regionsOf({{3.0, 4.0}, {6.0, 7.0}, {9.0, 10.0}}, selected);
    const std::optional<SilenceRemoval> removal = SilenceRemoval::plan(clip, regions, selected);
    ASSERT_TRUE(removal);
    ASSERT_EQ(removal->pieces.size(), 4u);
    // Starts with the original's id, so a piece that keeps it fails just like two pieces sharing
    // one.
    std::set<Uuid> ids{clip.id};
    for (const Clip& piece : removal->pieces) {
        EXPECT_TRUE(ids.insert(piece.id).second) << "an id is reused";
        // Puts back the four fields a piece may change. Any other difference, such as a lost zoom
        // keyframe or caption track, then shows up in the comparison.
        Clip restored = piece;
        restored.id = clip.id;
        restored.sourceIn = clip.sourceIn;
        restored.sourceOut = clip.sourceOut;
        restored.timelineStart = clip.timelineStart;
        EXPECT_EQ(restored, clip);
    }
}

// An absent plan means there is nothing to apply: either no region is selected or the selected
// ones leave no stretch at all.
TEST(SilenceRemoval, NothingToDoWithoutASelectionOrWithNothingLeft)
{
    const Clip clip = clipToCut(1.0);
    std::set<Uuid> none;
    // The cut is marked unselected, so the set stays empty even though a region exists.
    const std::vector<RemovalRegion> unselected = regionsOf({{3.0, 4.0, false, false}}, none);
    EXPECT_FALSE(SilenceRemoval::plan(clip, unselected, none));
    EXPECT_FALSE(SilenceRemoval::plan(clip, {}, none));

    const struct {
        const char* name;
        std::vector<Cut> cuts;
    } covering[] = {
        {"one region over the whole range", {{1.0, 13.0}}},
        {"the exact range", {{2.0, 12.0}}},
        {"touching regions over the range", {{2.0, 7.0, true}, {7.0, 12.0}}},
    };
    for (const auto& c : covering) {
        SCOPED_TRACE(c.name);
        std::set<Uuid> selected;
        const std::vector<RemovalRegion> regions = regionsOf(c.cuts, selected);
        EXPECT_FALSE(SilenceRemoval::plan(clip, regions, selected));
    }

    // Only stretches too short to keep: the removal still happens, with no piece.
    std::set<Uuid> selected;
    // Leaves just 7 to 7.03 of the source. That 0.03 s is reported as kept but yields no clip,
    // which sets this case apart from full coverage, where there is no plan.
    const std::vector<RemovalRegion> regions = regionsOf({{1.0, 7.0}, {7.03, 13.0}}, selected);
    const std::optional<SilenceRemoval> removal = SilenceRemoval::plan(clip, regions, selected);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->kept, (std::vector<Stretch>{{7.0, 7.03}}));
    EXPECT_TRUE(removal->pieces.empty());
}

// The cut clip ends at 40; one clip of its row and one of another row start there.
// With ripple on its row closes up by the 2 s cut out; off, the gap stays. The other row
// and what lies before never move.
TEST(SilenceRemoval, PiecesGoAfterAllOtherClipsAndRippleClosesTheRow)
{
    for (const bool rippleOn : {false, true}) {
        SCOPED_TRACE(rippleOn ? "ripple on" : "ripple off");
        Project project;
        Clip before = clipToCut(1.0);
        before.timelineStart = ProjectTime{0.0};
        Clip cut = clipToCut(1.0);
        Clip after = clipToCut(1.0);
        after.timelineStart = ProjectTime{40.0};
        Clip otherRow = clipToCut(1.0);
        otherRow.trackIndex = 2;
        otherRow.timelineStart = ProjectTime{40.0};
        project.timeline.clips = {before, cut, after, otherRow};

        std::set<Uuid> selected;
        const std::vector<RemovalRegion> regions = regionsOf({{4.0, 6.0}}, selected);
        // Planned from the local copy; it shares its id with the clip in the project, and apply is
        // given that id to find it.
        const std::optional<SilenceRemoval> removal = SilenceRemoval::plan(cut, regions, selected);
        ASSERT_TRUE(removal);
        // Cutting 4 to 6 leaves 2 s and 6 s of source, laid at 30 to 32 and 32 to 38.
        EXPECT_EQ(removal->oldEnd, 40.0);
        EXPECT_EQ(removal->newEnd, 38.0);
        removal->apply(project, cut.id, rippleOn);

        Clip moved = after;
        if (rippleOn)
            moved.timelineStart = ProjectTime{38.0};
        // Four clips, less the one cut, plus its two pieces. The untouched clips keep their order
        // and the pieces come last.
        ASSERT_EQ(project.timeline.clips.size(), 5u);
        EXPECT_EQ(project.timeline.clips[0], before);
        EXPECT_EQ(project.timeline.clips[1], moved);
        EXPECT_EQ(project.timeline.clips[2], otherRow);
        EXPECT_EQ(project.timeline.clips[3], removal->pieces[0]);
        EXPECT_EQ(project.timeline.clips[4], removal->pieces[1]);
        EXPECT_EQ(project.timeline.clips[4].timelineStart.seconds + project.timeline.clips[4].timelineDuration().seconds,
                  38.0);
    }
}

// A ramp from 1x at 2 s to 3x at 12 s (source times): each piece lasts as its own ramp
// plays it, and the pieces follow each other without gap or overlap.
TEST(SilenceRemoval, PiecesOfARampedClipAreLaidByTheirRampedLength)
{
    // The speed rises from 1x at 2 s to 3x at 7 s and falls back to 1x at 12 s, all within the
    // clip's source range.
    Clip clip = clipToCut(1.0);
    clip.speedRamp.insert({ProjectTime{2.0}, 1.0, {}});
    clip.speedRamp.insert({ProjectTime{7.0}, 3.0, {}});
    clip.speedRamp.insert({ProjectTime{12.0}, 1.0, {}});
    std::set<Uuid> selected;
    // Leaves 2 to 3, 4 to 6.5, 8 to 10 and 10.5 to 12, each on a different part of the ramp.
    const std::vector<RemovalRegion> regions = regionsOf({{3.0, 4.0}, {6.5, 8.0}, {10.0, 10.5}}, selected);
    const std::optional<SilenceRemoval> removal = SilenceRemoval::plan(clip, regions, selected);
    ASSERT_TRUE(removal);
    ASSERT_EQ(removal->pieces.size(), 4u);
    // Where the next piece must start: the clip's own start plus the lengths of the pieces so far.
    double position = 30.0;
    double played = 0;
    for (const Clip& piece : removal->pieces) {
        EXPECT_EQ(piece.speedRamp, clip.speedRamp) << "the ramp is copied";
        EXPECT_DOUBLE_EQ(piece.timelineStart.seconds, position);
        const double length = piece.timelineDuration().seconds;
        // Guards the test itself: if the ramp had no effect on a piece, the position checks would
        // pass with plain lengths too.
        EXPECT_NE(length, (piece.sourceOut.seconds - piece.sourceIn.seconds) / piece.speed) << "ramped, not at 1x";
        position += length;
        played += length;
    }
    EXPECT_DOUBLE_EQ(removal->newEnd, position);
    EXPECT_DOUBLE_EQ(removal->oldEnd, 30.0 + clip.timelineDuration().seconds);
    EXPECT_LT(played, clip.timelineDuration().seconds);
}
