/*
 * Checks how a crop window of another shape is moved over a movie, first step by step and then as
 * a whole. The steps are the window's size, the sample times, the raw centre at each time and the
 * smoothing of those centres; the full run turns the smoothed centres into keyframes that hold the
 * window's left and top edge. Positions and sizes are fractions of the frame, while cursor
 * positions are pixels of the size passed in. The full runs use small movies made on the spot,
 * whose length decides the number of keyframes.
 */
#include "Analysis/AutoRecompose.h"

#include "Platform/Vision/FaceDetector.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using Strategy = AutoRecompose::Strategy;
constexpr Size kFullHd{1920, 1080};
constexpr double kPortrait = 9.0 / 16.0;
// This is 81/256, which a double holds exactly, so widths can be compared for equality.
constexpr double kPortraitWidth = 0.31640625;   // 0.5625 / (16 / 9)

// Runs a new engine and waits for its result. An error is reported as a test failure and gives an
// empty track, which the callers' checks of the keyframe count then catch.
KeyframeTrack<NormalizedRect> recompose(const std::filesystem::path& movie, double aspect,
                                        std::optional<CursorTrack> cursor, Size size,
                                        Strategy strategy)
{
    AutoRecompose engine;
    auto track = engine.recompose(movie, aspect, std::move(cursor), size, strategy).result();
    EXPECT_TRUE(track) << (track ? "" : track.error().message());
    return track ? *track : KeyframeTrack<NormalizedRect>{};
}

} // namespace

TEST(AutoRecompose, SizesTheWindowForTheTargetShape)
{
    struct Case {
        const char* name;
        Size source;
        double aspect;
        Size expected;
    };
    // One side stays at the full frame and the other shrinks. From 4:3 to 16:9 the width stays 1
    // and the height becomes (4/3) / (16/9) = 0.75.
    const Case cases[] = {
        {"landscape to portrait", kFullHd, kPortrait, {kPortraitWidth, 1}},
        {"same shape: the full frame", kFullHd, 16.0 / 9.0, {1, 1}},
        {"4:3 to 16:9", {1440, 1080}, 16.0 / 9.0, {1, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size window = AutoRecompose::windowSize(c.source, c.aspect);
        EXPECT_DOUBLE_EQ(window.width, c.expected.width);
        EXPECT_DOUBLE_EQ(window.height, c.expected.height);
    }
}

TEST(AutoRecompose, SamplesTwiceASecond)
{
    struct Case {
        const char* name;
        double duration;
        std::size_t count;
        double last;
    };
    // The count is the duration times two, rounded up: 10.2 s gives 20.4, so 21 samples, the last
    // at 20 × 0.5 = 10.0 s. The end of a ten-second movie is not sampled itself.
    const Case cases[] = {
        {"ten seconds", 10, 20, 9.5},
        {"a little more gets one more, at the end", 10.2, 21, 10.0},
        {"a tenth of a second", 0.1, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto times = AutoRecompose::sampleTimes(c.duration);
        // Stops the test on a wrong count, because the first and last element are read next.
        ASSERT_EQ(times.size(), c.count);
        EXPECT_EQ(times.front(), 0.0);
        EXPECT_EQ(times.back(), c.last);
        if (times.size() > 1) {
            EXPECT_EQ(times[1], 0.5);
        }
    }
}

TEST(AutoRecompose, CursorAndCentreSamplesBeforeSmoothing)
{
    // The pointer stays on the frame's diagonal, so x and y are expected to be equal in every row.
    const std::vector<CursorSample> cursor = {
        {ProjectTime{0}, 0, 0}, {ProjectTime{1}, 1920, 1080}, {ProjectTime{3}, 960, 540}};
    struct Case {
        const char* name;
        double time;
        double x, y;
    };
    // The frame's edges come out as 0.225 and 0.775, not 0 and 1. At 0.5 s the pointer is halfway
    // between its first two positions, at 960 × 540, which is the centre. At 9 s the last position
    // still holds.
    const Case cases[] = {
        {"left edge", 0, 0.225, 0.225},
        {"interpolated", 0.5, 0.5, 0.5},
        {"right edge", 1, 0.775, 0.775},
        {"past the last position", 9, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = AutoRecompose::sampleFollowCursor(cursor, kFullHd, {c.time});
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_DOUBLE_EQ(samples[0].x, c.x);
        EXPECT_DOUBLE_EQ(samples[0].y, c.y);
    }

    const auto centre = AutoRecompose::sampleCenterWeighted({0, 5});
    // The drift starts exactly at the centre and moves x only.
    EXPECT_EQ(centre[0], (AutoRecompose::Sample{0, 0.5, 0.5}));
    EXPECT_NEAR(centre[1].x, 0.52992, 1e-5);
    EXPECT_EQ(centre[1].y, 0.5);
    // With no cursor positions the cursor sampling gives the very same samples as the centre
    // drift.
    EXPECT_EQ(AutoRecompose::sampleFollowCursor({}, kFullHd, {0, 5}), centre);
}

TEST(AutoRecompose, SmoothsWithACriticallyDampedSpring)
{
    // A single sample has nothing to move from and comes back unchanged, its time included.
    const std::vector<AutoRecompose::Sample> single = {{3, 0.9, 0.1}};
    EXPECT_EQ(AutoRecompose::springSmooth(single), single);

    // At rest at 0, the target jumps to 1: the next sample moves 36/49 of the way.
    const auto smoothed = AutoRecompose::springSmooth({{0, 0, 0}, {0.5, 1, 0}, {1.0, 1, 0}});
    ASSERT_EQ(smoothed.size(), 3u);
    EXPECT_EQ(smoothed[0], (AutoRecompose::Sample{0, 0, 0}));
    EXPECT_DOUBLE_EQ(smoothed[1].x, 36.0 / 49.0);
    // The axes are smoothed apart from each other: x moves while y stays at rest.
    EXPECT_EQ(smoothed[1].y, 0);
    // The third sample comes closer to the target without passing it, as critical damping
    // requires.
    EXPECT_GT(smoothed[2].x, smoothed[1].x);
    EXPECT_LT(smoothed[2].x, 1.0);
}

TEST(AutoRecompose, FollowsTheCursorWithAWindowInsideTheFrame)
{
    TempDir dir;
    const auto movie = dir / "short.mov";
    // 0.9 s gives 1.8, rounded up to two samples. The picture is only 64x36, but the cursor is
    // measured against the full HD size handed to the run.
    ASSERT_TRUE(makeColorMovie(movie.string(), {"gray"}, "64x36", 0.9));

    // The pointer jumps from the left edge to the right edge: two samples, 0 and 0.5 s.
    const auto track = recompose(movie, kPortrait, CursorTrack{{{ProjectTime{0}, 0, 540}, {ProjectTime{0.5}, 1920, 540}}},
                                 kFullHd, Strategy::followCursor);
    ASSERT_EQ(track.count(), 2u);
    // The raw centre goes from 0.225 to 0.775, a way of 0.55, of which the spring covers 36/49 in
    // the first step. That gives about 0.629, so the window's left edge lies at about 0.471,
    // inside the frame without being held back.
    const double secondCentre = 0.225 + 0.55 * 36.0 / 49.0;
    const Keyframe<NormalizedRect> expected[] = {
        {ProjectTime{0}, {0.225 - kPortraitWidth / 2, 0, kPortraitWidth, 1}, EasingCurve::cinematic},
        {ProjectTime{0.5}, {secondCentre - kPortraitWidth / 2, 0, kPortraitWidth, 1}, EasingCurve::cinematic},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& k = track.keyframes()[i];
        EXPECT_EQ(k.time, expected[i].time);
        EXPECT_NEAR(k.value.x, expected[i].value.x, 1e-12);
        EXPECT_EQ(k.value.y, expected[i].value.y);
        EXPECT_EQ(k.value.width, expected[i].value.width);
        EXPECT_EQ(k.value.height, expected[i].value.height);
        EXPECT_EQ(k.easing, EasingCurve::cinematic);
    }

    // A wide window near the right edge is held flush with it: x stays within 0...1 - width.
    const auto wide = recompose(movie, 1.6, CursorTrack{{{ProjectTime{0}, 1920, 1080}}}, kFullHd, Strategy::followCursor);
    // The single cursor position serves both samples. The window is 1.6 / (16/9) = 0.9 wide, so a
    // centre of 0.775 would put its left edge at 0.325; it is held at 0.1.
    ASSERT_EQ(wide.count(), 2u);
    for (const auto& k : wide.keyframes()) {
        EXPECT_NEAR(k.value.x, 1 - 0.9, 1e-12);
        EXPECT_EQ(k.value.y, 0);
    }
}

TEST(AutoRecompose, WithoutACursorFollowsTheCentreDrift)
{
    TempDir dir;
    const auto movie = dir / "ten.mov";
    // 9.9 s gives 19.8, so 20 samples, the last at 9.5 s.
    ASSERT_TRUE(makeColorMovie(movie.string(), {"gray"}, "64x36", 9.9));
    const auto drift = recompose(movie, kPortrait, std::nullopt, kFullHd, Strategy::centerWeighted);
    // Following the cursor falls back to the centre drift both when there is no cursor track and
    // when the track is empty.
    EXPECT_EQ(recompose(movie, kPortrait, std::nullopt, kFullHd, Strategy::followCursor), drift);
    EXPECT_EQ(recompose(movie, kPortrait, CursorTrack{}, kFullHd, Strategy::followCursor), drift);
    ASSERT_EQ(drift.count(), 20u);
    EXPECT_EQ(drift.keyframes().back().time, ProjectTime{9.5});
    EXPECT_DOUBLE_EQ(drift.keyframes().front().value.x, 0.5 - kPortraitWidth / 2);
    for (const auto& k : drift.keyframes()) {
        // Over these samples the centre stays between 0.5 and 0.53, so the window never goes left
        // of its starting place.
        EXPECT_GE(k.value.x, 0.5 - kPortraitWidth / 2);
        EXPECT_LE(k.value.x, 0.53 - kPortraitWidth / 2);
    }
}

TEST(AutoRecompose, TracksTheFaceAndCentresWithoutOne)
{
    TempDir dir;
    const auto photo = testDataDir() / "astronaut.png";
    const auto withFace = dir / "face.mov";
    // The photograph is placed with its left edge at pixel 700 of a frame 1280 wide.
    ASSERT_TRUE(runFfmpeg({"-loop", "1", "-framerate", "2", "-i", photo.string(), "-t", "1", "-vf",
                           "pad=1280:720:700:100:color=gray,format=yuv420p", "-c:v", "libx264", withFace.string()}));
    // The same photograph smaller on the left: the larger face is followed.
    const auto twoFaces = dir / "two.mov";
    ASSERT_TRUE(runFfmpeg({"-loop", "1", "-framerate", "2", "-i", photo.string(), "-t", "1", "-filter_complex",
                           "[0:v]split[a][b];[b]scale=320:320[small];[a]pad=1280:720:700:100:color=gray[big];"
                           "[big][small]overlay=40:200,format=yuv420p",
                           "-c:v", "libx264", twoFaces.string()}));
    const auto withoutFace = dir / "plain.mov";
    ASSERT_TRUE(makeColorMovie(withoutFace.string(), {"gray"}, "1280x720", 1.0));

    // Where the detector finds the face in the photograph, moved to where the movie shows it.
    auto detector = FaceDetector::create();
    ASSERT_TRUE(detector);
    const QImage image(QString::fromStdString(photo.string()));
    const auto faces = (*detector)->detectFaces(image);
    // Exactly one face is required, since the expected position is worked out from the first one
    // found.
    ASSERT_TRUE(faces && faces->size() == 1u);
    // The detector gives the centre as a fraction of the photograph's width. For instance, a face
    // in the middle of a photograph 512 wide would lie at (700 + 256) / 1280, about 0.747 of the
    // frame.
    const double faceX = (700 + faces->front().center().x() * image.width()) / 1280;

    const Size hd{1280, 720};
    const auto tracked = recompose(withFace, kPortrait, std::nullopt, hd, Strategy::faceTracking);
    ASSERT_GE(tracked.count(), 2u);
    for (const auto& k : tracked.keyframes())
        EXPECT_NEAR(k.value.x, faceX - kPortraitWidth / 2, 0.01);

    // The small copy ends at pixel 360, under 0.29 of the frame, and the large one begins at pixel
    // 700, about 0.55, so following the wrong face would miss by far more than 0.01.
    const auto largest = recompose(twoFaces, kPortrait, std::nullopt, hd, Strategy::faceTracking);
    ASSERT_GE(largest.count(), 2u);
    for (const auto& k : largest.keyframes())
        EXPECT_NEAR(k.value.x, faceX - kPortraitWidth / 2, 0.01);

    const auto centred = recompose(withoutFace, kPortrait, std::nullopt, hd, Strategy::faceTracking);
    ASSERT_GE(centred.count(), 2u);
    for (const auto& k : centred.keyframes()) {
        // With no face found the window stays exactly at the centre, without the drift of the
        // centre strategy.
        EXPECT_DOUBLE_EQ(k.value.x, 0.5 - kPortraitWidth / 2);
        EXPECT_EQ(k.value.y, 0);
    }
}

TEST(AutoRecompose, AnUnreadableMovieIsAnErrorNotAnEmptyTrack)
{
    TempDir dir;
    const auto text = dir / "notes.mov";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // movie is opened.
    std::ofstream(text) << "text";
    for (const auto& path : {text, dir / "missing.mov"}) {
        SCOPED_TRACE(path.string());
        // The engine is used directly because the helper above would report the expected error as
        // a failure.
        AutoRecompose engine;
        auto result = engine.recompose(path, kPortrait, std::nullopt, kFullHd, Strategy::centerWeighted).result();
        ASSERT_FALSE(result);
        // A file that is no movie and a file that does not exist give the same code; the path in
        // the message tells which one it was.
        EXPECT_EQ(result.error().code, VideoAnalysisError::Code::unreadable);
        EXPECT_NE(result.error().message().find(path.string()), std::string::npos);
    }
}
