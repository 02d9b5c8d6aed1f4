#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/ScreenStream.h"
#include "Support/Log.h"

#include "TestSupport/CaptureFakes.h"
#include "ClipPaths.h"
#include "TestSupport/PatternCamera.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace std::chrono;

namespace {

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<double> framePresentationTimes(const std::filesystem::path& movie)
{
    const auto output = commandOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '"
                                      + movie.string() + "'");
    std::vector<double> times;
    if (!output)
        return times;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            times.push_back(std::stod(line));
    return times;
}

std::vector<std::string> g_cameraLog;
void captureCameraLog(std::string_view line) { g_cameraLog.emplace_back(line); }

}   // namespace

// The camera movie probes as H.264 in QuickTime at the camera's size (1280 x 720 when it
// reports none), encoded at 6 Mbit/s.
TEST(CameraCapture, WritesAnH264MovieAtTheCamerasSize)
{
    struct Case { const char* name; int width, height; int expectedWidth, expectedHeight; };
    const Case cases[] = {
        {"VGA camera", 640, 480, 640, 480},
        {"camera without dimensions", 0, 0, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto movie = dir / "clip-A-camera.mov";
        std::ofstream(movie) << "an older file";
        PatternCamera* pattern = nullptr;
        CameraCapture camera(patternCamera(c.width, c.height, [&](PatternCamera& p) { pattern = &p; }));
        const auto started = camera.start("", movie);
        ASSERT_TRUE(started) << started.error().message;
        EXPECT_TRUE(*started);
        camera.alignTo(steadyNow());
        ASSERT_TRUE(pattern->waitUntilDelivered(21));   // 0.7 s of camera
        ASSERT_TRUE(camera.currentFrame());
        EXPECT_EQ(camera.stop(), movie);
        EXPECT_EQ(camera.recordingPath(), movie);

        const auto probed = probeMovie(movie);
        ASSERT_TRUE(probed);
        EXPECT_NE(probed->formatName.find("mov"), std::string::npos);
        ASSERT_EQ(probed->streams.size(), 1u);
        EXPECT_EQ(probed->streams[0].codecName, "h264");
        EXPECT_EQ(probed->streams[0].width, c.expectedWidth);
        EXPECT_EQ(probed->streams[0].height, c.expectedHeight);
        const auto frames = decodedVideoFrameCount(movie);
        ASSERT_TRUE(frames);
        EXPECT_GE(*frames, 10);   // 21 or more taken; a writer that falls behind drops some
        EXPECT_NE(fileBytes(movie).find("bitrate=6000"), std::string::npos);   // x264 records its settings
    }
}

// The first frame stands at the screen movie's start on the shared clock (the picture of
// that moment, or the first one after it); the others keep their own times.
TEST(CameraCapture, AlignsTheFirstFrameToTheScreenMoviesStart)
{
    struct Case { const char* name; std::vector<double> stamps; std::vector<double> expected; };
    const Case cases[] = {
        {"frames before and after the start", {-0.45, -0.25, -0.05, 0.05, 0.15, 0.25, 0.35},
         {0, 0.05, 0.15, 0.25, 0.35}},
        {"camera started after the screen", {0.3, 0.4, 0.5, 0.6}, {0, 0.4, 0.5, 0.6}},
        {"a frame right at the start", {-0.1, 0, 0.1, 0.2}, {0, 0.1, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto movie = dir / "camera.mov";
        const nanoseconds origin = steadyNow() + seconds(1);
        PatternCamera* scripted = nullptr;
        CameraCapture camera(patternCamera(320, 240, [&](PatternCamera& pattern) {
            for (double t : c.stamps)
                pattern.scriptedStamps.push_back(origin + duration_cast<nanoseconds>(duration<double>(t)));
            pattern.released = 2;
            scripted = &pattern;
        }));
        ASSERT_TRUE(camera.start("", movie));
        ASSERT_TRUE(scripted->waitUntilDelivered(2));   // two frames wait for the start
        camera.alignTo(origin);
        scripted->release(c.stamps.size());
        ASSERT_TRUE(scripted->waitUntilDelivered(c.stamps.size()));
        ASSERT_EQ(camera.stop(), movie);
        const std::vector<double> times = framePresentationTimes(movie);
        ASSERT_EQ(times.size(), c.expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.expected[i], 0.001) << i;
    }
}

// No camera: false and no file. A camera that cannot start: its error and no file. A camera
// that never delivers a frame: no movie is left, and it is reported.
TEST(CameraCapture, LeavesNoMovieWhenTheCameraFailsOrStaysDark)
{
    TempDir dir;
    {
        CameraCapture camera(failingCamera(CameraError::Code::noCamera));
        const auto started = camera.start("", dir / "none.mov");
        ASSERT_TRUE(started);
        EXPECT_FALSE(*started);
        EXPECT_FALSE(camera.recordingPath());
        EXPECT_FALSE(std::filesystem::exists(dir / "none.mov"));
    }
    {
        CameraCapture camera(failingCamera(CameraError::Code::cannotOpen));
        const auto started = camera.start("", dir / "busy.mov");
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, "busy");
        EXPECT_FALSE(std::filesystem::exists(dir / "busy.mov"));
    }
    g_cameraLog.clear();
    Log::setSink(captureCameraLog);
    for (const bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "dark camera" : "never aligned");
        PatternCamera* pattern = nullptr;
        CameraCapture camera(patternCamera(320, 240, [&](PatternCamera& c) {
            c.deliversNothing = aligned;
            pattern = &c;
        }));
        ASSERT_TRUE(camera.start("", dir / "dark.mov"));
        if (aligned) {
            camera.alignTo(steadyNow());
        } else {
            ASSERT_TRUE(pattern->waitUntilDelivered(3));   // frames that wait for a start that never comes
        }
        EXPECT_EQ(camera.stop(), std::nullopt);
        EXPECT_FALSE(camera.recordingPath());
        EXPECT_FALSE(std::filesystem::exists(dir / "dark.mov"));
    }
    Log::setSink(nullptr);
    ASSERT_EQ(g_cameraLog.size(), 2u);
    EXPECT_EQ(g_cameraLog[0], "[CameraCapture] the camera delivered no frame; no camera movie for this clip");
}

// Live frames flow without a movie, and stop() without one completes at once.
TEST(CameraCapture, RunsWithoutAMovie)
{
    PatternCamera* pattern = nullptr;
    CameraCapture camera(patternCamera(160, 120, [&](PatternCamera& p) { pattern = &p; }));
    ASSERT_TRUE(camera.start("", std::nullopt));
    ASSERT_TRUE(pattern->waitUntilDelivered(1));
    const auto frame = camera.currentFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(160, 120));
    EXPECT_EQ(camera.stop(), std::nullopt);
}

// On a machine without a camera the real device reports that there is none.
TEST(V4L2Camera, ReportsAMissingCamera)
{
    const auto missing = openV4L2Camera("/dev/video-that-does-not-exist");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, CameraError::Code::noCamera);
    if (videoDevicePaths().empty()) {
        const auto none = openV4L2Camera("");
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().code, CameraError::Code::noCamera);
    }
}

// Through the engine: a camera that films gives the clip its camera movie; one that cannot
// start or stays dark leaves no camera path, and the screen recording runs normally.
TEST(CameraCapture, GivesTheClipACameraMovieOnlyWhenItFilmed)
{
    struct Case { const char* name; CameraCapture::DeviceOpener camera; bool hasMovie; };
    PatternCamera* filming = nullptr;
    const Case cases[] = {
        {"pattern camera", patternCamera(640, 480, [&](PatternCamera& p) { filming = &p; }), true},
        {"camera that cannot be opened", failingCamera(CameraError::Code::cannotOpen), false},
        {"no camera", failingCamera(CameraError::Code::noCamera), false},
        {"dark camera", patternCamera(640, 480, [](PatternCamera& c) { c.deliversNothing = true; }), false},
    };
    ensureApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bundle;
        const ClipMediaPaths paths = clipPathsIn(bundle);
        filming = nullptr;
        CameraCapture camera(c.camera);
        CaptureEngine engine(nullptr, screenStreamFactory());
        const CaptureSource display{"display-1", CaptureSource::Kind::display, "Display 1", "", {1920, 1080}, 1u,
                                    std::nullopt, std::nullopt};
        const auto started = waitFor(engine.start(display, paths, {}, &camera));
        ASSERT_TRUE(started) << started.error().message();
        // The camera aligned to the movie at start; two more frames put a picture in it.
        if (filming) {
            ASSERT_TRUE(filming->waitUntilDelivered(filming->delivered() + 2));
        }
        camera.stop();   // its owner stops it before the engine
        const auto result = waitFor(engine.stop());
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_TRUE(probeMovie(paths.videoPath));
        EXPECT_EQ(result->cameraPath.has_value(), c.hasMovie);
        EXPECT_EQ(result->cameraRelativePath.has_value(), c.hasMovie);
        EXPECT_EQ(std::filesystem::exists(paths.cameraPath), c.hasMovie);
        if (c.hasMovie) {
            EXPECT_EQ(*result->cameraPath, paths.cameraPath);
            EXPECT_EQ(*result->cameraRelativePath, paths.cameraRelative);
            const auto probed = probeMovie(paths.cameraPath);
            ASSERT_TRUE(probed);
            EXPECT_EQ(probed->streams.at(0).codecName, "h264");
            EXPECT_EQ(probed->streams.at(0).width, 640);
            const std::vector<double> times = framePresentationTimes(paths.cameraPath);
            ASSERT_FALSE(times.empty());
            EXPECT_EQ(times.front(), 0.0);   // the screen movie's start
        }
    }
}
