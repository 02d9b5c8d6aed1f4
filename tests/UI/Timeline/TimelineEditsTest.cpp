#include "UI/Timeline/TimelineEdits.h"

#include "Document/ProjectSamples.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace TimelineEdits;

Timeline timelineOf(std::vector<Clip> clips)
{
    Timeline timeline{std::move(clips), Timeline::defaultTracks()};
    return timeline;
}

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

TEST(TimelineScrub, SnapCandidatesAreStrictlyNearerThanTheTolerance)
{
    const Timeline timeline = timelineOf({sampleClip("a", 2, 0, 3)});
    EXPECT_EQ(snappedToClipBoundary(&timeline, 1.81), std::optional<double>(2));
    EXPECT_EQ(snappedToClipBoundary(&timeline, 5.19), std::optional<double>(5));
    EXPECT_EQ(snappedToClipBoundary(&timeline, 1.75), std::nullopt);
    EXPECT_EQ(snappedToClipBoundary(nullptr, 2), std::nullopt);
}

TEST(TimelineSplit, TheIntroExampleCutsAtTheSourceTimeUnderThePlayhead)
{
    Clip intro = sampleClip("Intro", 2, 4, 14, 2);
    intro.zoomTrack = KeyframeTrack<NormalizedRect>({{ProjectTime{8}, NormalizedRect::unit, {}}});
    const Clip other = sampleClip("Other", 20, 0, 2);
    Timeline timeline = timelineOf({intro, other});
    const Clip* found = clipToSplit(timeline, 3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, intro.id);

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

TEST(TimelineSplit, OnlyAClipHoldingThePlayheadWellInsideItsEndsIsCut)
{
    const Clip clip = sampleClip("one", 1, 0, 3);
    const Timeline timeline = timelineOf({clip});
    struct MarginCase {
        double t;
        bool splits;
    };
    const MarginCase cases[] = {{1.05, false}, {1.06, true}, {3.95, false}, {3.94, true}, {0.5, false}, {4.5, false}};
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(clipToSplit(timeline, c.t) != nullptr, c.splits);
    }
    // Overlapping clips on different rows: only the earlier in the list is cut.
    const Clip top = sampleClip("top", 0, 0, 10, 1, 0);
    const Clip under = sampleClip("under", 2, 0, 10, 1, 1);
    const Timeline overlapping = timelineOf({under, top});
    EXPECT_EQ(clipToSplit(overlapping, 5)->id, under.id);
}

TEST(TimelineZoom, StepsOfAQuarterHeldToTheLimits)
{
    const double in[] = {100, 125, 156.25, 195.3125, 244.140625, 305.17578125, 381.4697265625, 400, 400};
    double p = 80;
    for (const double expected : in) {
        p = zoomed(p, 1.25);
        EXPECT_DOUBLE_EQ(p, expected);
    }
    const double out[] = {64, 51.2, 40.96, 32.768, 26.2144, 20.97152, 16.777216, 16, 16};
    p = 80;
    for (const double expected : out) {
        p = zoomed(p, 0.8);
        EXPECT_NEAR(p, expected, 1e-6);
    }
}

TEST(TimelineTracks, TogglesFlipOneFlagOfARowTheProjectHas)
{
    Project project = sampleProject("Rows");
    ASSERT_EQ(project.timeline.tracks.size(), 3u);
    EXPECT_TRUE(toggleTrackFlag(project, 1, TrackFlag::muted));
    EXPECT_TRUE(toggleTrackFlag(project, 0, TrackFlag::locked));
    EXPECT_TRUE(toggleTrackFlag(project, 2, TrackFlag::visible));
    EXPECT_TRUE(project.timeline.tracks[1].muted);
    EXPECT_TRUE(project.timeline.tracks[0].locked);
    EXPECT_FALSE(project.timeline.tracks[2].visible);
    EXPECT_FALSE(project.timeline.tracks[0].muted);
    const Project before = project;
    EXPECT_FALSE(toggleTrackFlag(project, 3, TrackFlag::muted));
    EXPECT_EQ(project, before);
    EXPECT_TRUE(toggleTrackFlag(project, 1, TrackFlag::muted));
    EXPECT_FALSE(project.timeline.tracks[1].muted);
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
    const ResizeCase cases[] = {
        {"200 down from 64", 0, {200}, 160},
        {"100 up from 48", 1, {-100}, 32},
        {"back and forth ends where the pointer is", 0, {30, 90, -10, 20}, 84},
        {"a half pixel is kept", 2, {0.5}, 48.5},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackResize resize;
        std::optional<double> height;
        for (const double dy : c.moves)
            height = resize.move(project, c.row, dy);
        ASSERT_TRUE(height);
        EXPECT_DOUBLE_EQ(*height, c.height);
        EXPECT_EQ(resize.trackIndex(), std::optional<std::size_t>(c.row));
        const std::optional<Project> before = resize.end();
        ASSERT_TRUE(before);
        EXPECT_EQ(*before, project);
        EXPECT_EQ(resize.trackIndex(), std::nullopt);
        EXPECT_EQ(resize.end(), std::nullopt) << "idle again";
    }
}

TEST(TimelineTracks, AResizeStartsFromTheHeightWhenItBeganNotTheHeightNow)
{
    Project project = sampleProject("Rows");
    TrackResize resize;
    ASSERT_EQ(resize.move(project, 0, 10), std::optional<double>(74));
    project.timeline.tracks[0].height = 74;   // what the widget writes between moves
    EXPECT_EQ(resize.move(project, 0, 20), std::optional<double>(84));
    // Another row starts afresh from its own height and the project as it is now.
    EXPECT_EQ(resize.move(project, 1, 5), std::optional<double>(53));
    EXPECT_EQ(resize.end(), std::optional<Project>(project));

    // A stored height outside the limits is brought inside by a move of 0.
    project.timeline.tracks[2].height = 200;
    EXPECT_EQ(resize.move(project, 2, 0), std::optional<double>(160));
    // No such row: nothing starts.
    TrackResize none;
    EXPECT_EQ(none.move(project, 3, 10), std::nullopt);
    EXPECT_EQ(none.end(), std::nullopt);
}

} // namespace
