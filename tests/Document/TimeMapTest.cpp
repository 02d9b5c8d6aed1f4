/*
 * Checks how a timeline's clips turn into the pieces of the finished picture, and how times
 * convert between a clip and its recording. timeMap() cuts clips wherever one on an upper row
 * hides them, and the tests look at the pieces, the covered stretches and the clips that
 * pieceClip() makes from pieces. The later tests use recordingSeconds() and clipSeconds(), which
 * are each other's inverse, and the overlay placement that builds on them. Three clocks occur:
 * timeline seconds, which are also the file's, a clip's own seconds from its first frame, and
 * recording seconds, in which overlays are stored.
 */
#include "Document/TimeMap.h"

#include "Document/Timeline.h"
#include "TestSupport/ProjectSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An empty video path is what makes a clip count as sound only. Works on its own copy, so the
// argument can be a temporary or a clip used elsewhere.
Clip soundOnly(Clip clip)
{
    clip.sourceVideoPath.clear();
    return clip;
}

// Names the clip by text because sample clips are easier to tell apart by name than by id. The
// output times are in file seconds, the source times in recording seconds.
struct ExpectedPiece {
    std::string clip;
    double outputStart;
    double duration;
    double sourceStart;
    double sourceEnd;
};

// A piece's index refers to the clips in stored order, not in order of time, so this must be given
// the timeline the map was built from.
std::string nameOf(const Timeline& timeline, const TimeMapPiece& piece) { return timeline.clips[piece.clipIndex].name; }

// A smaller track index is an upper row and hides what lies below. A hidden clip keeps running
// underneath: "fast" plays 10 to 20 at speed 2 and is covered from 1 to 2 s, so it shows 10 to 12,
// skips 12 to 14 and returns at 14. Sound-only clips make no piece and no overlap, yet they count
// towards the length.
TEST(TimeMap, OrdersOffsetsAndLengthOfTimelines)
{
    struct Case {
        const char* name;
        std::vector<Clip> clips;   // sampleClip(name, timelineStart, sourceIn, sourceOut, speed, trackIndex)
        std::vector<ExpectedPiece> pieces;
        double length;
        bool overlaps;
    };
    const Case cases[] = {
        {"empty", {}, {}, 0, false},
        {"a gap stays: black in the file",
         {sampleClip("a", 0, 0, 2), sampleClip("b", 5, 10, 13)},
         {{"a", 0, 2, 0, 2}, {"b", 5, 3, 10, 13}},
         8, false},
        {"stored in reverse order",
         {sampleClip("late", 5, 0, 1), sampleClip("early", 0, 3, 4)},
         {{"early", 0, 1, 3, 4}, {"late", 5, 1, 0, 1}},
         6, false},
        {"black before the first clip",
         {sampleClip("late", 2, 0, 1)},
         {{"late", 2, 1, 0, 1}},
         3, false},
        {"the upper row plays where two rows overlap",
         {sampleClip("lower", 0, 0, 10, 1, 1), sampleClip("upper", 4, 20, 22, 1, 0)},
         {{"lower", 0, 4, 0, 4}, {"upper", 4, 2, 20, 22}, {"lower", 6, 4, 6, 10}},
         10, true},
        {"a clip on a lower row under another is not seen",
         {sampleClip("upper", 0, 0, 10, 1, 0), sampleClip("lower", 4, 20, 22, 1, 1)},
         {{"upper", 0, 10, 0, 10}},
         10, true},
        {"equal starts on two rows: the upper, then the longer one goes on",
         {sampleClip("long", 2, 0, 4, 1, 1), sampleClip("short", 2, 30, 32, 1, 0)},
         {{"short", 2, 2, 30, 32}, {"long", 4, 2, 2, 4}},
         6, true},
        {"equal starts on one row: the first stored",
         {sampleClip("first", 0, 0, 3), sampleClip("second", 0, 10, 15)},
         {{"first", 0, 3, 0, 3}, {"second", 3, 2, 13, 15}},
         5, true},
        {"an audio-only clip has no picture, and the file lasts to its end",
         {soundOnly(sampleClip("voice", 0, 0, 10, 1, 2)), sampleClip("v", 3, 1, 4)},
         {{"v", 3, 3, 1, 4}},
         10, false},
        {"a clip at speed 2 cut by one above it",
         {sampleClip("fast", 0, 10, 20, 2, 1), sampleClip("over", 1, 0, 1, 1, 0)},
         {{"fast", 0, 1, 10, 12}, {"over", 1, 1, 0, 1}, {"fast", 2, 3, 14, 20}},
         5, true},
        {"back to back is no overlap",
         {sampleClip("a", 0, 0, 2), sampleClip("b", 2, 0, 2, 1, 1)},
         {{"a", 0, 2, 0, 2}, {"b", 2, 2, 0, 2}},
         4, false},
        {"a clip of no length makes no piece",
         {sampleClip("empty", 0, 3, 3), sampleClip("a", 1, 0, 1)},
         {{"a", 1, 1, 0, 1}},
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline timeline;
        timeline.clips = c.clips;
        const TimeMap map = timeMap(timeline);
        // Both lists are read with the same index below, so a wrong count has to stop the test
        // here.
        ASSERT_EQ(map.pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            SCOPED_TRACE(i);
            const TimeMapPiece& piece = map.pieces[i];
            const ExpectedPiece& expected = c.pieces[i];
            EXPECT_EQ(nameOf(timeline, piece), expected.clip);
            // A piece carries both the index and the id of its clip, and the two must name the
            // same one.
            EXPECT_EQ(piece.clipID, timeline.clips[piece.clipIndex].id);
            EXPECT_NEAR(piece.outputStart, expected.outputStart, 1e-9);
            EXPECT_NEAR(piece.duration, expected.duration, 1e-9);
            EXPECT_NEAR(piece.source.start.seconds, expected.sourceStart, 1e-9);
            EXPECT_NEAR(piece.source.end().seconds, expected.sourceEnd, 1e-9);
        }
        EXPECT_NEAR(map.length, c.length, 1e-9);
        EXPECT_EQ(map.overlaps, c.overlaps);
    }
}

// Gaps are kept, so a timeline time equals its file time and only times outside the file are
// moved: -1 goes to 0 and 20 to the length of 8. Here the clips fill 1 to 3 and 5 to 8.
TEST(TimeMap, TimelineTimesAreFileTimes)
{
    Timeline timeline;
    timeline.clips = {sampleClip("a", 1, 0, 2), sampleClip("b", 5, 0, 3)};
    const TimeMap map = timeMap(timeline);
    for (const auto& [at, output] : std::vector<std::pair<double, double>>{{-1, 0}, {0, 0}, {2.5, 2.5}, {4, 4}, {8, 8}, {20, 8}}) {
        SCOPED_TRACE(at);
        EXPECT_NEAR(map.outputSeconds(at), output, 1e-9);
    }
    EXPECT_EQ(map.pieceAt(4), nullptr) << "a gap";
    // Has to be an assertion that stops the test, as the next line dereferences the pointer.
    ASSERT_NE(map.pieceAt(5), nullptr);
    EXPECT_EQ(map.pieceAt(5)->clipID, timeline.clips[1].id) << "a piece starts at its start";
    EXPECT_EQ(map.pieceAt(8), nullptr) << "and ends before its end";
}

// Where a picture lies under another's it is covered there, and the map says by whom and when.
TEST(TimeMap, CoveredStretchesAreNamed)
{
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::vector<std::tuple<std::string, std::string, double, double>> covers;   // clip, by, start, length
    };
    // Covers are listed per covering clip, even where these touch: "lower" is hidden from 1 to 5
    // without a break, but by "u1" until 3 and by "u2" after that, which gives two entries of 2 s.
    const Case cases[] = {
        {"no overlap", {sampleClip("a", 0, 0, 2), sampleClip("b", 2, 0, 2, 1, 1)}, {}},
        {"wholly under the upper row", {sampleClip("upper", 0, 0, 10, 1, 0), sampleClip("lower", 4, 20, 22, 1, 1)},
         {{"lower", "upper", 4, 2}}},
        {"partly under two clips",
         {sampleClip("lower", 0, 0, 10, 1, 1), sampleClip("u1", 1, 0, 2, 1, 0), sampleClip("u2", 3, 0, 2, 1, 0)},
         {{"lower", "u1", 1, 2}, {"lower", "u2", 3, 2}}},
        {"a sound is never covered", {sampleClip("v", 0, 0, 4), soundOnly(sampleClip("s", 0, 0, 4, 1, 0))}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Timeline timeline = timelineOf(c.clips);
        const TimeMap map = timeMap(timeline);
        ASSERT_EQ(map.covers.size(), c.covers.size());
        for (std::size_t i = 0; i < c.covers.size(); ++i) {
            const auto& [clip, by, start, length] = c.covers[i];
            EXPECT_EQ(timeline.clips[map.covers[i].clipIndex].name, clip);
            // The covered clip is given by index but the covering one by id, so the latter needs a
            // lookup.
            EXPECT_EQ(timeline.clip(map.covers[i].byClipID)->name, by);
            EXPECT_NEAR(map.covers[i].timelineStart, start, 1e-9);
            EXPECT_NEAR(map.covers[i].duration, length, 1e-9);
        }
    }
}

// "lower" shows recording 10 to 20 from time 0, and "upper" hides it from 3 to 5. That leaves
// three pieces: lower, upper and lower again.
TEST(TimeMap, APieceClipShowsOnlyItsPartWithItsLooks)
{
    Timeline timeline;
    Clip lower = sampleClip("lower", 0, 10, 20, 1, 1);
    lower.showKeystrokes = true;
    lower.transitionIn = Transition{};
    timeline.clips = {lower, sampleClip("upper", 3, 0, 2)};
    const TimeMap map = timeMap(timeline);
    ASSERT_EQ(map.pieces.size(), 3u);
    // The last piece starts 5 s into the clip, so its in point is 10 + 5 = 15 and it keeps the
    // clip's out point of 20.
    const Clip after = pieceClip(lower, map.pieces[2]);
    EXPECT_EQ(after.sourceIn.seconds, 15);
    EXPECT_EQ(after.sourceOut.seconds, 20);
    EXPECT_EQ(after.timelineStart.seconds, 5);
    EXPECT_TRUE(after.showKeystrokes);
    // The transition belongs to the clip's real beginning, so only the piece marked startsClip
    // keeps it; otherwise it would play again each time the clip reappears.
    EXPECT_FALSE(after.transitionIn) << "it comes back from under the upper clip with a cut";
    EXPECT_TRUE(pieceClip(lower, map.pieces[0]).transitionIn);
    EXPECT_FALSE(map.pieces[2].startsClip);
    EXPECT_TRUE(map.pieces[0].startsClip);
    // Equality covers the whole clip, so cutting must not touch any field when nothing is hidden.
    EXPECT_EQ(pieceClip(timeline.clips[1], map.pieces[1]), timeline.clips[1]) << "a whole clip stays as it is";
}

// A clip's own time counts from its first shown frame at its speed; the recording's axis
// is where overlays live.
TEST(TimeMap, ClipTimeAndRecordingTimeMapBothWays)
{
    struct Case {
        const char* name;
        Clip clip;
        double clipSeconds;
        double recording;
    };
    // The keyframes stand at recording times, here the clip's in and out points. At 2x throughout,
    // the clip lasts 5 s.
    Clip ramped = sampleClip("ramped", 0, 10, 20);
    ramped.speedRamp = KeyframeTrack<double>({{ProjectTime{10}, 2, {}}, {ProjectTime{20}, 2, {}}});
    // The timeline start of 7 plays no part. Times outside the clip are not held at its ends but
    // go on at the speed there: -1 at speed 2 is 20 - 2 = 18, and 6 s into the ramped clip is 1 s
    // past its end, so 20 + 2 = 22.
    const Case cases[] = {
        {"the in point", sampleClip("a", 7, 20, 40), 0, 20},
        {"inside", sampleClip("a", 7, 20, 40), 2.5, 22.5},
        {"at speed 2", sampleClip("a", 7, 20, 40, 2), 2.5, 25},
        {"before the start", sampleClip("a", 7, 20, 40, 2), -1, 18},
        {"past the end", sampleClip("a", 7, 20, 40), 25, 45},
        {"through a ramp", ramped, 2.5, 15},
        {"past a ramp's end", ramped, 6, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(recordingSeconds(c.clip, c.clipSeconds), c.recording, 1e-9);
        EXPECT_NEAR(clipSeconds(c.clip, c.recording), c.clipSeconds, 1e-9);
    }
    // Takes a start and a length in clip seconds. At speed 2, 1 s in is recording time 20 + 2 =
    // 22, and 3 s on screen span 6 s of the recording.
    const TimeRange range = recordingRange(sampleClip("a", 7, 20, 40, 2), 1, 3);
    EXPECT_NEAR(range.start.seconds, 22, 1e-9);
    EXPECT_NEAR(range.duration.seconds, 6, 1e-9);
}

// The wanted length is in screen seconds and is centred in what the clip shows. From 20 to 40 at
// speed 2, 3 s need 6 s of recording around the middle at 30, so the overlay starts at 27. If the
// clip is too short, the overlay fills it: 4 s in a clip from 5 to 7 become 5 to 7.
TEST(TimeMap, NewOverlaysLieInsideWhatTheClipShows)
{
    struct Case {
        double in;
        double out;
        double speed;
        double seconds;
        double start;
        double duration;
    };
    const Case cases[] = {
        {0, 10, 1, 3, 3.5, 3},   {20, 40, 1, 3, 28.5, 3}, {20, 40, 2, 3, 27, 6},  {20, 40, 1, 4, 28, 4},
        {5, 7, 1, 4, 5, 2},      {5, 7, 0.5, 3, 5.25, 1.5}, {3, 3, 1, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << "-" << c.out << " at " << c.speed << " for " << c.seconds);
        const TimeRange placed = overlayPlacement(sampleClip("a", 9, c.in, c.out, c.speed), c.seconds);
        EXPECT_NEAR(placed.start.seconds, c.start, 1e-9);
        EXPECT_NEAR(placed.duration.seconds, c.duration, 1e-9);
        // A clip of no length has no room to lie inside: its overlay starts at the in point and
        // keeps the full 3 s, so the bounds are checked only for the others.
        if (c.out > c.in) {
            EXPECT_GE(placed.start.seconds, c.in);
            EXPECT_LE(placed.end().seconds, c.out + 1e-9);
        }
    }
}

} // namespace

// A change of pace keeps a clip's titles and pictures where the viewer sees them, start and
// length; what follows the recording (captions, zoom keyframes) stays on its axis, and an
// overlay the same change moved stays where it was put.
TEST(TimeMap, AChangeOfPaceKeepsTitlesOnScreen)
{
    const auto ramp = [](std::vector<std::pair<double, double>> keys) {
        KeyframeTrack<double> track;
        for (const auto& [time, speed] : keys)
            track.insert({ProjectTime{time}, speed, EasingCurve::cinematic});
        return track;
    };
    const struct {
        const char* name;
        std::function<void(Clip&)> change;
    } cases[] = {
        {"faster", [](Clip& c) { c.speed = 2; }},
        {"slower", [](Clip& c) { c.speed = 0.5; }},
        {"slow mo in", [&](Clip& c) { c.speedRamp = ramp({{2, 1.0}, {3, 0.25}}); }},
        {"speed up", [&](Clip& c) { c.speedRamp = ramp({{2, 1.0}, {3, 2.0}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip before = sampleClip("paced", 5, 2, 12);
        TextOverlay title;
        title.id = Uuid::random();
        // Clip time 1 to 4 is recording time 3 to 6 before the change. At speed 2 the same moments
        // on screen are recording time 4 to 10, so both the start and the length have to be
        // rewritten.
        title.timeRange = recordingRange(before, 1, 3);
        ImageOverlay picture;
        picture.id = Uuid::random();
        picture.timeRange = recordingRange(before, 0.5, 2);
        TextOverlay placed;
        placed.id = Uuid::random();
        // The second title stands for one that the change itself moves. Its range here is the
        // default one, which differs from the range it gets below.
        before.textOverlays = {title, placed};
        before.imageOverlays = {picture};
        before.captions = CaptionsTrack{{Caption{Uuid::random(), ProjectTime{3}, ProjectTime{2}, "Said", std::nullopt}},
                                        CaptionsStyle::standard()};

        Clip after = before;
        c.change(after);
        after.textOverlays[1].timeRange = TimeRange{ProjectTime{4}, ProjectTime{1}};   // moved by the change itself
        // Has to run after the change, since it compares the two clips: their paces give the new
        // ranges, and an overlay whose range already differs is left alone.
        keepOverlaysOnScreen(before, after);

        // Converts both ends and subtracts, because under a ramp the speed can vary within the
        // range, and the length cannot be divided by a single speed.
        const auto shown = [&](const TimeRange& range) {
            const double start = clipSeconds(after, range.start.seconds);
            return std::pair{start, clipSeconds(after, range.end().seconds) - start};
        };
        EXPECT_NEAR(shown(after.textOverlays[0].timeRange).first, 1, 1e-6);
        EXPECT_NEAR(shown(after.textOverlays[0].timeRange).second, 3, 1e-6);
        EXPECT_NEAR(shown(after.imageOverlays[0].timeRange).first, 0.5, 1e-6);
        EXPECT_NEAR(shown(after.imageOverlays[0].timeRange).second, 2, 1e-6);
        EXPECT_EQ(after.textOverlays[1].timeRange, (TimeRange{ProjectTime{4}, ProjectTime{1}}));
        EXPECT_EQ(after.captions, before.captions);
    }

    // The same pace: nothing moves.
    Clip same = sampleClip("paced", 0, 0, 10);
    TextOverlay title;
    title.id = Uuid::random();
    title.timeRange = TimeRange{ProjectTime{1}, ProjectTime{3}};
    same.textOverlays = {title};
    Clip renamed = same;
    // Makes the clips differ in something other than pace. The ranges must then be exactly equal,
    // not merely close, so an edit that leaves the pace alone cannot make overlays drift.
    renamed.name = "renamed";
    keepOverlaysOnScreen(same, renamed);
    EXPECT_EQ(renamed.textOverlays, same.textOverlays);
}
