/*
 * Checks how recorded mouse clicks become zoom keyframes, first on values in memory and then
 * through track files. The in-memory tests hand clicks, a cursor path, a frame size, a config and
 * a duration to generateKeyframes and compare the keyframes it returns. The AutoZoomFiles tests
 * write event and cursor tracks to a temporary folder, run the engine on an AutoZoomSources or a
 * Clip, and separate the failures that are errors from the inputs that give no keyframes. Both
 * halves share config(), whose round numbers let the expected times be worked out by hand.
 */
#include "Analysis/AutoZoomEngine.h"

#include "Document/Recording/EventTrack.h"
#include "Document/Clip.h"
#include "TestSupport/TempDir.h"
#include "Tracks/CursorSmoothing.h"

#include "TestSupport/ZoomKeyframeExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

using E = InputEvent;
constexpr NormalizedRect full = NormalizedRect::unit;
constexpr Size hd{1920, 1080};
// Zoom level 2 gives a window half as wide and high as the frame, so a focus at the centre puts
// its corner at 0.5 - 0.25 = 0.25.
constexpr NormalizedRect middle{0.25, 0.25, 0.5, 0.5};

using Expected = ExpectedZoomKeyframe;

// With this config a click at 5 gives the full frame at 4.4, the window at 5, a hold until 5.4 and
// the full frame at 5.9. The zoom-in thus starts 0.6 s before the click, the hold lasts 0.4 s
// after the last click although minHoldDuration is 0, and the final 0.5 s is zoomOutDuration.
AutoZoomConfig config(AutoZoomConfig::CompositionStyle composition = AutoZoomConfig::CompositionStyle::centerOnCursor,
                      double centerPull = 0.5)
{
    AutoZoomConfig c;
    c.isEnabled = true;
    c.zoomLevel = 2;
    c.easing = EasingCurve::spring;
    c.zoomInDuration = 1.0;
    c.minHoldDuration = 0;
    c.zoomOutDuration = 0.5;
    c.composition = composition;
    c.centerPull = centerPull;
    // 600 a minute over 10 s allows 100 zooms, so the budget plays no part until a test lowers it.
    c.maxZoomsPerMinute = 600;
    return c;
}

// Works on a copy, so a table row can vary one field inline. `change` is a plain function pointer,
// so a lambda passed here cannot capture anything.
AutoZoomConfig with(AutoZoomConfig c, void (*change)(AutoZoomConfig&))
{
    change(c);
    return c;
}

E click(double time, double x = 960, double y = 540)
{
    return E::LeftMouseDown{{time}, x, y};
}

struct Case {
    const char* name;
    std::vector<InputEvent> events;
    AutoZoomConfig config;
    std::vector<Expected> keyframes;
    CursorTrack cursor = {};
    double duration = 10;
};

TEST(AutoZoomEngine, ClicksBecomeZoomKeyframes)
{
    // The gap to a new cluster counts from the end of the last zoom that was kept. In the 0.7 s
    // row that end is 5.9: the click at 6.5 comes 0.6 s later and is skipped, the one at 6.65
    // comes 0.75 s later and stays. Keyframes are ordered by time, not by zoom, so the lead-in at
    // 5.6 for a click at 6.2 precedes the earlier zoom's end at 5.9, and a zoomOutDuration of -2
    // puts the full frame at 5.4 - 2 = 3.4.
    const Case cases[] = {
        {"one click", {click(5)}, config(), {{0, full}, {4.4, full}, {5, middle}, {5.4, middle}, {5.9, full}}},
        {"no mouse-down: the full frame at 0 and at the end",
         {E::LeftMouseUp{{1}, 5, 5}, E::RightMouseUp{{2}, 5, 5}, E::Scroll{{3}, 5, 5, 0, 1}, E::KeyDown{{4}, 6, "z", 12},
          E::KeyUp{{5}, 6}},
         config(),
         {{0, full}, {10, full}}},
        {"right and other buttons click too", {E::RightMouseDown{{5}, 960, 540}, E::OtherMouseDown{{5.2}, 960, 540, 3}},
         config(), {{0, full}, {4.4, full}, {5, middle}, {5.6, middle}, {6.1, full}}},
        {"0.5 s apart: one zoom", {click(5), click(5.5)}, config(),
         {{0, full}, {4.4, full}, {5, middle}, {5.9, middle}, {6.4, full}}},
        {"0.51 s apart: a second cluster, too soon after the first zoom", {click(5), click(5.51)}, config(),
         {{0, full}, {4.4, full}, {5, middle}, {5.4, middle}, {5.9, full}}},
        {"384 px from the mean joins (and moves the mean)", {click(5), click(5.2, 960 + 384, 540)}, config(),
         {{0, full}, {4.4, full}, {5, {0.35, 0.25, 0.5, 0.5}}, {5.6, {0.35, 0.25, 0.5, 0.5}}, {6.1, full}}},
        {"385 px opens a new cluster", {click(5), click(5.2, 960 + 385, 540)}, config(),
         {{0, full}, {4.4, full}, {5, middle}, {5.4, middle}, {5.9, full}}},
        {"a corner click gives a window flush with the corner", {click(5, 1919, 3)}, config(),
         {{0, full}, {4.4, full}, {5, {0.5, 0, 0.5, 0.5}}, {5.4, {0.5, 0, 0.5, 0.5}}, {5.9, full}}},
        {"rule of thirds pulls by centerPull", {click(5, 0, 0)},
         config(AutoZoomConfig::CompositionStyle::ruleOfThirds, 0.8),
         {{0, full}, {4.4, full}, {5, {0.15, 0.15, 0.5, 0.5}}, {5.4, {0.15, 0.15, 0.5, 0.5}}, {5.9, full}}},
        {"follow with lead pulls by 0.6 centerPull", {click(5, 0, 0)},
         config(AutoZoomConfig::CompositionStyle::followWithLead, 1),
         {{0, full}, {4.4, full}, {5, {0.05, 0.05, 0.5, 0.5}}, {5.4, {0.05, 0.05, 0.5, 0.5}}, {5.9, full}}},
        {"the cursor at the cluster's middle is the focus", {click(5, 960, 540), click(5.4, 960, 540)}, config(),
         {{0, full}, {4.4, full}, {5, {0.25, 0.5, 0.5, 0.5}}, {5.8, {0.25, 0.5, 0.5, 0.5}}, {6.3, full}},
         CursorTrack{{CursorSample{{5}, 0, 540, 0}, CursorSample{{5.4}, 1920, 1080, 0}}}},
        {"an early first click replaces the opening keyframe", {click(0.3)}, config(),
         {{0, full}, {0.3, middle}, {0.7, middle}, {1.2, full}}},
        {"a click at 0 starts zoomed", {click(0)}, config(), {{0, middle}, {0.4, middle}, {0.9, full}}},
        {"a cluster 0.6 s after a zoom ends is skipped with a 0.7 s hold; the next is measured from the same end",
         {click(5), click(6.5, 100, 100), click(6.65, 1800, 1000)},
         with(config(), [](AutoZoomConfig& c) { c.minHoldDuration = 0.7; }),
         {{0, full}, {4.4, full}, {5, middle}, {5.4, middle}, {5.9, full}, {6.05, full}, {6.65, {0.5, 0.5, 0.5, 0.5}},
          {7.05, {0.5, 0.5, 0.5, 0.5}}, {7.55, full}}},
        {"a zoom-in starting before the previous zoom-out interleaves", {click(5), click(6.2, 0, 0)}, config(),
         {{0, full}, {4.4, full}, {5, middle}, {5.4, middle}, {5.6, full}, {5.9, full}, {6.2, {0, 0, 0.5, 0.5}},
          {6.6, {0, 0, 0.5, 0.5}}, {7.1, full}}},
        {"clicks after the out point still zoom", {click(12)}, config(),
         {{0, full}, {11.4, full}, {12, middle}, {12.4, middle}, {12.9, full}}},
        {"a last keyframe that is not the full frame gets one at the end", {click(5)},
         with(config(), [](AutoZoomConfig& c) { c.zoomOutDuration = -2; }),
         {{0, full}, {3.4, full}, {4.4, full}, {5, middle}, {5.4, middle}, {10, full}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectZoomKeyframes(AutoZoomEngine::generateKeyframes(c.events, c.cursor, hd, c.config, ProjectTime{c.duration}),
                        c.keyframes, c.config.easing);
    }
}

// Zoom start times of a track: the times at which a zoomed window begins.
std::vector<double> zoomStarts(const ZoomTrack& track)
{
    std::vector<double> starts;
    // The flag keeps the second keyframe of a hold, which has the same window, from counting as
    // another start. Beginning with false makes a track that opens zoomed count from its first
    // keyframe.
    bool zoomed = false;
    for (const Keyframe<NormalizedRect>& k : track.keyframes()) {
        if (!zoomed && !(k.value == full))
            starts.push_back(k.time.seconds);
        zoomed = !(k.value == full);
    }
    return starts;
}

// The budget is the rate times the duration in minutes, cut to a whole number but at least 1. 12 a
// minute over 30 s gives 6, so one of the seven clusters must go: those at 7 and 16 have a single
// click, and the later one loses. 1 a minute over 114 s gives 1.9, hence 1, and the cluster at 4
// wins with three clicks.
TEST(AutoZoomEngine, ZoomBudgetKeepsTheBusiestClusters)
{
    // Seven clusters 3 s apart with 2, 3, 1, 2, 2, 1, 2 clicks.
    std::vector<InputEvent> events;
    const int counts[] = {2, 3, 1, 2, 2, 1, 2};
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < counts[i]; ++k)
            events.push_back(click(1 + 3 * i + 0.1 * k));
    struct BudgetCase {
        const char* name;
        std::int64_t perMinute;
        double duration;
        std::vector<double> starts;
    };
    // In the last row the product exceeds even the range of a double. Converting such a value to
    // an integer is undefined in C++, so it has to be bounded first.
    const BudgetCase cases[] = {
        {"12 a minute over 30 s allows 6: the latest fewest is dropped", 12, 30, {1, 4, 7, 10, 13, 19}},
        {"0 a minute still allows the best one", 0, 30, {4}},
        {"a negative budget allows one", -5, 30, {4}},
        {"a budget of 1.9 rounds toward zero", 1, 114, {4}},
        {"enough for all", 14, 30, {1, 4, 7, 10, 13, 16, 19}},
        {"a product beyond any integer", std::numeric_limits<std::int64_t>::max(), 1e300, {1, 4, 7, 10, 13, 16, 19}},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        AutoZoomConfig budget = config();
        budget.maxZoomsPerMinute = c.perMinute;
        EXPECT_EQ(zoomStarts(AutoZoomEngine::generateKeyframes(events, {}, hd, budget, ProjectTime{c.duration})),
                  c.starts);
    }
}

TEST(AutoZoomEngine, InputsThatCannotMakeFiniteWindowsGiveNoKeyframes)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct BadCase {
        const char* name;
        Size size;
        double zoomLevel;
        double duration;
    };
    const BadCase cases[] = {
        {"zero duration", hd, 2, 0},     {"NaN duration", hd, 2, nan},     {"infinite duration", hd, 2, inf},
        {"zero height", {1920, 0}, 2, 10}, {"negative width", {-1, 1080}, 2, 10}, {"zoom level 0", hd, 0, 10},
        {"negative zoom level", hd, -1, 10}, {"NaN zoom level", hd, nan, 10},   {"infinite zoom level", hd, inf, 10},
    };
    const std::vector<InputEvent> events{click(5)};
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        AutoZoomConfig bad = config();
        bad.zoomLevel = c.zoomLevel;
        EXPECT_TRUE(AutoZoomEngine::generateKeyframes(events, {}, c.size, bad, ProjectTime{c.duration}).isEmpty());
    }

    // Times that overflow are left out rather than stored as infinity.
    AutoZoomConfig huge = config();
    huge.zoomOutDuration = std::numeric_limits<double>::max();
    // The hold ends near half the largest double; adding a zoom-out of the largest double
    // overflows, so the closing keyframe's time would be infinity.
    const std::vector<InputEvent> late{click(std::numeric_limits<double>::max() / 2)};
    const ZoomTrack track = AutoZoomEngine::generateKeyframes(late, {}, hd, huge, ProjectTime{10});
    for (const Keyframe<NormalizedRect>& k : track.keyframes())
        EXPECT_TRUE(std::isfinite(k.time.seconds));
}

class AutoZoomFiles : public ::testing::Test {
protected:
    TempDir dir;
    // Names the two paths without creating the files; a test writes those it needs. Each call
    // builds a new value, so changing one copy leaves the next untouched.
    AutoZoomSources sources()
    {
        AutoZoomSources s;
        s.eventsFile = dir / "clip-events.json";
        s.cursorFile = dir / "clip-cursor.json";
        s.sourceSize = hd;
        s.config = config();
        s.cursorSmoothing = 0.5;
        s.duration = ProjectTime{10};
        return s;
    }
    static Result<ZoomTrack, AutoZoomError> run(const AutoZoomSources& s)
    {
        return AutoZoomEngine().generate(s).result();
    }
};

TEST_F(AutoZoomFiles, ReadsTheClipsTracksAndFollowsTheSmoothedCursor)
{
    const EventTrack events{{click(5), click(5.3)}};
    CursorTrack cursor;
    // A one-second sweep from x 200 to 1400 around the clicks. Its y of 300 differs from the
    // clicks' 540, so a window centred on the clicks cannot pass for one that follows the cursor.
    for (int i = 0; i <= 60; ++i)
        cursor.samples.push_back(CursorSample{{4.5 + i / 60.0}, 200.0 + 20 * i, 300, 0});
    ASSERT_TRUE(events.writeAtomically(*sources().eventsFile));
    ASSERT_TRUE(cursor.writeAtomically(*sources().cursorFile));

    const auto track = run(sources());
    ASSERT_TRUE(track) << track.error().message();
    EXPECT_EQ(*track, AutoZoomEngine::generateKeyframes(events.events, CursorSmoothing::smooth(cursor, 0.5), hd,
                                                        config(), ProjectTime{10}));
    // Without this check, leaving out the smoothing could go unnoticed if it happened not to
    // change the path.
    EXPECT_NE(*track, AutoZoomEngine::generateKeyframes(events.events, cursor, hd, config(), ProjectTime{10}))
        << "the smoothed path differs from the raw one";
    EXPECT_EQ(track->count(), 5u);

    // Without a readable cursor track the zoom centres on the clicks.
    std::ofstream(*sources().cursorFile) << "{ damaged";
    const auto clicksOnly = run(sources());
    ASSERT_TRUE(clicksOnly);
    EXPECT_EQ(clicksOnly->keyframes()[2].value, middle);
    AutoZoomSources noCursor = sources();
    noCursor.cursorFile.reset();
    EXPECT_EQ(run(noCursor), clicksOnly);
}

TEST_F(AutoZoomFiles, UnreadableClicksAreAnErrorNotAnEmptyTrack)
{
    const auto missing = run(sources());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, AutoZoomError::Code::eventsUnreadable);
    EXPECT_EQ(missing.error().message(),
              "Could not read the recording's clicks: Could not read track file: No such file or directory");

    std::ofstream(*sources().eventsFile) << R"({"events": [{"pinch": {}}]})";
    const auto damaged = run(sources());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().code, AutoZoomError::Code::eventsUnreadable);

    ASSERT_TRUE(EventTrack{{click(5)}}.writeAtomically(*sources().eventsFile));
    // Here a zoom level of 0 is an error, whereas generateKeyframes called directly answers it
    // with an empty track.
    AutoZoomSources zero = sources();
    zero.config.zoomLevel = 0;
    EXPECT_EQ(run(zero).error().code, AutoZoomError::Code::invalidZoomLevel);
}

TEST_F(AutoZoomFiles, DisabledOrWithoutEventTrackGivesNoKeyframes)
{
    ASSERT_TRUE(EventTrack{}.writeAtomically(*sources().eventsFile));
    AutoZoomSources disabled = sources();
    disabled.config.isEnabled = false;
    AutoZoomSources noEvents = sources();
    noEvents.eventsFile.reset();
    EXPECT_EQ(run(disabled)->count(), 0u);
    EXPECT_EQ(run(noEvents)->count(), 0u);
    EXPECT_EQ(run(sources())->count(), 2u) << "a readable track without clicks: full frame at 0 and at the end";
}

TEST_F(AutoZoomFiles, AClipsTracksAreFoundInItsBundle)
{
    std::filesystem::create_directory(dir / "media");
    const EventTrack events{{click(5, 100, 100)}};
    ASSERT_TRUE(events.writeAtomically(dir / "media/clip-A-events.json"));
    // The only sample, at 0, has to serve for the click at 5. It lies beyond 0.9 of the frame both
    // ways, so the window is pushed back to 0.5 and 0.5; centring on the click at (100, 100) would
    // give 0 and 0.
    const CursorTrack cursor{{CursorSample{{0}, 1800, 1000, 0}}};
    ASSERT_TRUE(cursor.writeAtomically(dir / "media/clip-A-cursor.json"));

    Clip clip;
    clip.sourceEventsPath = "media/clip-A-events.json";
    clip.sourceCursorPath = "media/clip-A-cursor.json";
    clip.sourceSize = hd;
    clip.autoZoom = config();
    clip.cursor.smoothing = 0.3;
    clip.sourceOut = ProjectTime{8};

    const AutoZoomSources sources = AutoZoomSources::of(clip, dir.path());
    EXPECT_EQ(sources.eventsFile, dir / "media/clip-A-events.json");
    EXPECT_EQ(sources.cursorFile, dir / "media/clip-A-cursor.json");
    EXPECT_EQ(sources.cursorSmoothing, 0.3);
    EXPECT_EQ(sources.duration, ProjectTime{8});

    const auto track = AutoZoomEngine().generate(clip, dir.path()).result();
    ASSERT_TRUE(track) << track.error().message();
    EXPECT_EQ(track->keyframes()[2].value, (NormalizedRect{0.5, 0.5, 0.5, 0.5})) << "the zoom follows the cursor";

    // Paths that would leave the bundle count as missing files.
    TempDir outside;
    // This file exists and holds readable clicks, so the eventsUnreadable below comes from where
    // the path leads, not from the file's content.
    ASSERT_TRUE(events.writeAtomically(outside / "events.json"));
    clip.sourceEventsPath = "../" + outside.path().filename().string() + "/events.json";
    clip.sourceCursorPath = "/etc/passwd";
    EXPECT_FALSE(AutoZoomSources::of(clip, dir.path()).cursorFile);
    EXPECT_EQ(AutoZoomEngine().generate(clip, dir.path()).result().error().code,
              AutoZoomError::Code::eventsUnreadable);

    // A clip with no events path is a normal case and gives no keyframes, unlike a path that is
    // set but cannot be used.
    clip.sourceCursorPath.reset();
    clip.sourceEventsPath.reset();
    EXPECT_FALSE(AutoZoomSources::of(clip, dir.path()).cursorFile);
    EXPECT_EQ(AutoZoomEngine().generate(clip, dir.path()).result()->count(), 0u);
}

} // namespace
