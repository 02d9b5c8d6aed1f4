#include "Capture/CaptureEngine.h"

#include "Capture/ScreenStream.h"
#include "ClipPaths.h"
#include "Support/BackgroundPool.h"
#include "Support/Log.h"
#include "Document/ProjectBundle.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "TestSupport/CaptureFakes.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestWindows.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

CaptureSource display1()
{
    return CaptureSource{"display-1", CaptureSource::Kind::display, "Display 1", "1920 \u00d7 1080", {1920, 1080}, 1u,
                         std::nullopt, std::nullopt};
}

// Waits until the sound server plays a stream (paplay has started); false after a minute.
bool waitUntilSomethingPlays()
{
    const auto end = steady_clock::now() + 60s;
    while (steady_clock::now() < end) {
        const auto inputs = commandOutput("pactl list short sink-inputs");
        if (inputs && !inputs->empty())
            return true;
    }
    return false;
}

std::vector<std::string> g_engineLog;
void captureEngineLog(std::string_view line) { g_engineLog.emplace_back(line); }

class CaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    FakeStreamPlan plan;
    TempDir bundle;
};

}   // namespace

TEST_F(CaptureEngineTest, StreamStartFailureRollsBackTheWriterAndItsFiles)
{
    plan.startError = "no display";
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    const auto started = waitFor(engine.start(display1(), paths, {.includesMicrophone = true, .includesSystemAudio = true}));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "Capture stream failed to start: no display");
    EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
    EXPECT_FALSE(DeferredWork::isHeld()) << "a failed start lets thumbnail work run";
    EXPECT_FALSE(std::filesystem::exists(paths.videoPath));
    EXPECT_FALSE(std::filesystem::exists(bundle / "media")) << "the folder start made is removed";
    EXPECT_EQ(tracks->starts, 0);
    const auto stopped = waitFor(engine.stop());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "Capture is not running.");
}

TEST_F(CaptureEngineTest, StartFailsWhenTheWriterCannotWrite)
{
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    std::filesystem::create_directories(paths.videoPath);   // a folder where the movie should go
    const auto started = waitFor(engine.start(display1(), paths, {}));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message().rfind("Movie writer failed: cannot open", 0), 0u) << started.error().message();
    EXPECT_EQ(plan.startsCalled, 0) << "no stream is started for a writer that is not writing";
    EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
    EXPECT_TRUE(std::filesystem::is_directory(paths.videoPath)) << "what was there before is left alone";
}

TEST_F(CaptureEngineTest, UnknownSourcesAreNotFoundBeforeAnyFileIsMade)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto closed = windows.create({"Closing", "Gone", Qt::gray, 10, 10, 200, 200});
    windows.destroy(closed);
    struct Case {
        const char* name;
        CaptureSource source;
    };
    const Case cases[] = {
        {"display number 7", {"display-7", CaptureSource::Kind::display, "Display 7", "", {}, 7u, {}, {}}},
        {"display without a number", {"display-", CaptureSource::Kind::display, "", "", {}, {}, {}, {}}},
        {"window closed since discovery", {"window-x", CaptureSource::Kind::window, "Closing", "", {}, {}, closed, {}}},
        {"application without identifier", {"app-", CaptureSource::Kind::app, "", "", {}, {}, {}, std::nullopt}},
        {"application with an empty identifier", {"app-", CaptureSource::Kind::app, "", "", {}, {}, {}, ""}},
        {"application not running", {"app-nope", CaptureSource::Kind::app, "", "", {}, {}, {}, "nope"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
        const auto started = waitFor(engine.start(c.source, clipPathsIn(bundle), {}));
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message(), "The selected source could not be found.");
        EXPECT_FALSE(std::filesystem::exists(bundle / "media"));
    }
    EXPECT_EQ(plan.streamsMade, 0);
}

// start and stop each go through one state; a call that overlaps is refused at once and
// the recording in progress goes on untouched.
TEST_F(CaptureEngineTest, OverlappingCallsAreRefused)
{
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    auto first = engine.start(display1(), paths, {});
    EXPECT_EQ(engine.state(), CaptureEngine::State::starting);
    const ClipMediaPaths other = clipPathsIn(bundle);
    const auto second = waitFor(engine.start(display1(), other, {}));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Capture is already running.");
    const auto early = waitFor(engine.stop());
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message(), "Capture is not running.");
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(engine.state(), CaptureEngine::State::running);
    EXPECT_TRUE(engine.isRunning());
    // Thumbnail, filmstrip and waveform work waits while recording.
    EXPECT_TRUE(DeferredWork::isHeld());
    EXPECT_TRUE(engine.startedAt());

    const auto again = waitFor(engine.start(display1(), other, {}));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "Capture is already running.");
    EXPECT_FALSE(std::filesystem::exists(other.videoPath));
    runEventsFor(300ms);
    auto stopping = engine.stop();
    EXPECT_EQ(engine.state(), CaptureEngine::State::stopping);
    const auto secondStop = waitFor(engine.stop());
    ASSERT_FALSE(secondStop);
    EXPECT_EQ(secondStop.error().message(), "Capture is not running.");
    const auto result = waitFor(stopping);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
    EXPECT_FALSE(engine.startedAt());
    EXPECT_FALSE(DeferredWork::isHeld());
    EXPECT_EQ(plan.streamsMade, 1);
    EXPECT_GT(decodedVideoFrameCount(paths.videoPath).value_or(0), 0);
}

// The countdown's warm-up runs on the background pool and ends on its own; thumbnail work
// is held back from the countdown on, let go when an engine goes without recording (a
// cancelled countdown), and otherwise kept until the recording ends.
TEST_F(CaptureEngineTest, TheCountdownWarmsUpAndHoldsBackgroundWorkUntilTheRecordingEnds)
{
    {
        CaptureEngine cancelled(fakeTracking(tracks), fakeStreams(plan));
        cancelled.warmUp(display1());
        EXPECT_TRUE(DeferredWork::isHeld());
        QFuture<int> thumbnail = DeferredWork::run([] { return 1; });
        backgroundPool().waitForDone();   // the warm-up has ended; the thumbnail has not begun
        EXPECT_FALSE(thumbnail.isFinished());
    }
    EXPECT_FALSE(DeferredWork::isHeld());

    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    engine.warmUp(display1());
    engine.warmUp(display1());   // once per engine
    ASSERT_TRUE(waitFor(engine.start(display1(), paths, {})));
    EXPECT_TRUE(DeferredWork::isHeld());
    runEventsFor(200ms);
    ASSERT_TRUE(waitFor(engine.stop()));
    EXPECT_FALSE(DeferredWork::isHeld());
    EXPECT_GT(decodedVideoFrameCount(paths.videoPath).value_or(0), 0);
    backgroundPool().waitForDone();
}

// The trackers' clock starts at the movie's first frame (the stream's first stamp), and the
// tracks are written while recording, so a crash keeps all but the last seconds of them.
TEST_F(CaptureEngineTest, TracksShareTheMoviesClockAndAreWrittenWhileRecording)
{
    plan.firstFrameTime = steady_clock::now().time_since_epoch() - 3ms;
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    ASSERT_TRUE(waitFor(engine.start(display1(), paths, {})));
    EXPECT_EQ(tracks->origin, plan.firstFrameTime);
    ASSERT_TRUE(runEventsUntil([&] {
        std::lock_guard lock(tracks->mutex);
        return tracks->writes >= 1;
    })) << "the tracks were not written while recording";
    EXPECT_TRUE(std::filesystem::exists(paths.cursorPath));
    ASSERT_TRUE(waitFor(engine.stop()));
    EXPECT_EQ(tracks->stops, 1);
}

// A stream that stops on its own is reported while recording; stop still finishes the
// movie and writes both tracks.
TEST_F(CaptureEngineTest, AStreamFailureIsReportedAtOnceAndTheRecordingIsKept)
{
    plan.failAfter = 300ms;
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    std::vector<std::string> reported;
    QObject::connect(&engine, &CaptureEngine::recordingFailed,
                     [&](const CaptureEngineError& error) { reported.push_back(error.message()); });
    const ClipMediaPaths paths = clipPathsIn(bundle);
    ASSERT_TRUE(waitFor(engine.start(display1(), paths, {})));
    const auto deadline = steady_clock::now() + 10s;
    while (reported.empty() && steady_clock::now() < deadline)
        runEventsFor(20ms);
    EXPECT_EQ(engine.state(), CaptureEngine::State::running);
    ASSERT_EQ(reported, std::vector<std::string>{"Capture stream stopped: the window was closed"});
    const auto result = waitFor(engine.stop());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(std::filesystem::exists(paths.cursorPath));
    EXPECT_TRUE(std::filesystem::exists(paths.eventsPath));
    EXPECT_GT(decodedVideoFrameCount(paths.videoPath).value_or(0), 0);
}

// The disk fills up mid-recording (a file-size limit): the owner hears of it at once and
// the tracks are written all the same. What made it to the disk is kept: stop hands back
// the recording, as long as the movie is, and says so; a movie without one whole fragment
// (noisy full-screen frames) is not kept, and stop fails with the writer's error.
TEST_F(CaptureEngineTest, AFullDiskEndsTheRecordingWhereItFilledAndKeepsIt)
{
    struct Case {
        const char* name;
        bool noisyFrames;
        rlim_t limit;
        bool kept;
    };
    const Case cases[] = {
        {"seconds fit", false, 2 * 1024 * 1024, true},
        {"not one fragment fits", true, 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plan.noisyFrames = c.noisyFrames;
        CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
        std::vector<CaptureEngineError> reported;
        QObject::connect(&engine, &CaptureEngine::recordingFailed,
                         [&](const CaptureEngineError& error) { reported.push_back(error); });
        const ClipMediaPaths paths = clipPathsIn(bundle);
        const int stopsBefore = tracks->stops;
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = c.limit;
        setrlimit(RLIMIT_FSIZE, &limited);
        const auto started = waitFor(engine.start(display1(), paths, {}));
        runEventsUntil([&] { return !reported.empty(); });
        const bool runningWhenReported = engine.state() == CaptureEngine::State::running;
        const auto stopped = waitFor(engine.stop());
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);

        ASSERT_TRUE(started) << started.error().message();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_TRUE(runningWhenReported);
        EXPECT_EQ(reported[0].code, CaptureEngineError::Code::writerFailed);
        EXPECT_NE(reported[0].message().find("File too large"), std::string::npos) << reported[0].message();
        ASSERT_FALSE(stopped);
        EXPECT_EQ(tracks->stops, stopsBefore + 1);
        EXPECT_TRUE(std::filesystem::exists(paths.cursorPath));
        EXPECT_TRUE(std::filesystem::exists(paths.eventsPath));
        EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
        if (!c.kept) {
            EXPECT_EQ(stopped.error().code, CaptureEngineError::Code::writerFailed);
            EXPECT_FALSE(stopped.error().keptRecording);
            EXPECT_FALSE(std::filesystem::exists(paths.videoPath)) << "a movie without a picture is not left";
            continue;
        }
        EXPECT_EQ(stopped.error().code, CaptureEngineError::Code::diskFull);
        ASSERT_TRUE(stopped.error().keptRecording);
        const CaptureResult& kept = *stopped.error().keptRecording;
        EXPECT_EQ(kept.videoPath, paths.videoPath);
        EXPECT_EQ(kept.cursorPath, paths.cursorPath);
        EXPECT_EQ(kept.eventsPath, paths.eventsPath);
        const std::optional<double> seconds = decodedVideoSeconds(paths.videoPath);
        ASSERT_TRUE(seconds) << "the kept movie does not play";
        EXPECT_GE(*seconds, 1.0);
        EXPECT_NEAR(kept.duration.seconds, *seconds, 1.0 / 30);
        const auto whole = static_cast<int>(kept.duration.seconds);
        EXPECT_EQ(stopped.error().message(),
                  fmt::format("The disk is full: the recording ended at 0:{:02} and was kept.", whole));
    }
}

TEST_F(CaptureEngineTest, DiscoversTheTestWindowsWithTheirPrefixes)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto notes = windows.create({"  Notes  ", "NotesApp", Qt::red, 100, 100, 400, 300});
    windows.create({"tiny", "NotesApp", Qt::red, 600, 100, 80, 300});
    windows.publishClientList();
    const auto sources = CaptureEngine::discoverSources();
    ASSERT_TRUE(sources);
    auto find = [&](const std::string& id) {
        auto it = std::find_if(sources->begin(), sources->end(), [&](const CaptureSource& s) { return s.id == id; });
        return it == sources->end() ? std::optional<CaptureSource>() : std::optional(*it);
    };
    const auto display = find("display-1");
    ASSERT_TRUE(display);
    EXPECT_EQ(display->subtitle, "1920 \u00d7 1080");
    const auto window = find("window-" + std::to_string(notes));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Notes");
    EXPECT_EQ(window->subtitle, "NotesApp");
    EXPECT_EQ(window->pixelSize, (Size{400, 300}));
    const auto app = find("app-NotesApp");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->appBundleID, "NotesApp");
    EXPECT_EQ(std::count_if(sources->begin(), sources->end(),
                            [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::window; }),
              1);
}

// A window is recorded at its own size times the display's scale (1 on X11), and shows
// its own colour although another window covers it.
TEST_F(CaptureEngineTest, RecordsACoveredWindowAtTheDisplaysScale)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto covered = windows.create({"Covered", "Under", QColor(20, 200, 40), 300, 200, 400, 300});
    windows.create({"Cover", "Over", QColor(200, 20, 200), 250, 150, 600, 500});
    windows.publishClientList();
    CaptureEngine engine(fakeTracking(tracks), screenStreamFactory());
    const ClipMediaPaths paths = clipPathsIn(bundle);
    const CaptureSource source{"window-" + std::to_string(covered), CaptureSource::Kind::window, "Covered", "Under",
                               {400, 300}, std::nullopt, covered, std::nullopt};
    ASSERT_TRUE(waitFor(engine.start(source, paths, {})));
    EXPECT_EQ(engine.frameSize(), (Size{400, 300}));
    runEventsFor(500ms);
    const auto result = waitFor(engine.stop());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->frameSize, (Size{400, 300}));
    const auto movie = probeMovie(paths.videoPath);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 1u) << "no audio asked for: one video track";
    EXPECT_EQ(movie->streams[0].width, 400);
    EXPECT_EQ(movie->streams[0].height, 300);
    const auto pixels = decodedRgbFrame(paths.videoPath, 0, 400, 300);
    ASSERT_EQ(pixels.size(), 400u * 300 * 3);
    const std::size_t centre = (150 * 400 + 200) * 3;
    EXPECT_TRUE(nearColor(QColor(pixels[centre], pixels[centre + 1], pixels[centre + 2]), QColor(20, 200, 40), 20));
}

// Two seconds or more of the display at 60 fps with the system audio (a 440 Hz tone
// played into the default output) and the microphone (the 1 kHz sine source).
TEST_F(CaptureEngineTest, RecordsTheDisplayWithSystemAudioAndMicrophone)
{
    const auto tone = bundle / "tone.wav";
    ASSERT_TRUE(commandOutput("sox -n -r 48000 -c 2 " + tone.string() + " synth 30 sine 440 vol 0.5"));
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    windows.create({"Backdrop", "Backdrop", QColor(240, 120, 10), 0, 0, 1920, 1080});
    QProcess player;   // stopped when it goes
    player.start("paplay", {QString::fromStdString(tone.string())});
    ASSERT_TRUE(player.waitForStarted(60000));
    ASSERT_TRUE(waitUntilSomethingPlays()) << "paplay did not start";

    CaptureEngine engine(fakeTracking(tracks), screenStreamFactory());
    const ClipMediaPaths paths = clipPathsIn(bundle);
    const auto startCalled = steady_clock::now();
    const auto started = waitFor(engine.start(display1(), paths, {.includesMicrophone = true, .includesSystemAudio = true}));
    const auto startReturned = steady_clock::now();
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_TRUE(tracks->origin);
    // Two seconds from the first frame, the movie's time zero, and until the movie on disk
    // holds both tones: the test's sound server hands a new stream its first samples up to
    // two seconds late, and a busy machine writes the movie late.
    const auto origin = steady_clock::time_point(duration_cast<steady_clock::duration>(*tracks->origin));
    while (steady_clock::now() < origin + 2s)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const auto holdsTone = [&](int track, double frequency, double tolerance) {
        return std::abs(dominantFrequency(decodedAudio(paths.videoPath, track), 48000) - frequency) <= tolerance;
    };
    ASSERT_TRUE(runEventsUntil([&] { return holdsTone(0, 440, 10) && holdsTone(1, 1000, 20); }, 120s))
        << "the tones never reached the movie";
    const auto result = waitFor(engine.stop());
    const auto stopReturned = steady_clock::now();
    ASSERT_TRUE(result) << result.error().message();

    EXPECT_EQ(result->videoPath, paths.videoPath);
    EXPECT_EQ(result->videoRelativePath, paths.videoRelative);
    EXPECT_EQ(result->cursorRelativePath, paths.cursorRelative);
    EXPECT_EQ(result->eventsRelativePath, paths.eventsRelative);
    EXPECT_EQ(result->audioPath, std::nullopt) << "no audio file is written beside the movie";
    EXPECT_EQ(result->audioRelativePath, std::nullopt);
    EXPECT_EQ(result->cameraPath, std::nullopt);
    EXPECT_EQ(result->frameSize, (Size{1920, 1080}));
    // From the end of start (a little after the first frame) to the end of stop.
    EXPECT_GE(result->duration.seconds, 2.0 - duration<double>(startReturned - origin).count());
    EXPECT_LE(result->duration.seconds, duration<double>(stopReturned - startCalled).count());
    EXPECT_EQ(tracks->starts, 1);
    EXPECT_EQ(tracks->stops, 1);
    EXPECT_TRUE(std::filesystem::exists(paths.cursorPath));
    EXPECT_TRUE(std::filesystem::exists(paths.eventsPath));

    const auto movie = probeMovie(paths.videoPath);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 3u);
    EXPECT_EQ(movie->streams[0].codecName, "h264");
    EXPECT_EQ(movie->streams[0].width, 1920);
    EXPECT_EQ(movie->streams[0].height, 1080);
    for (int track : {1, 2}) {
        EXPECT_EQ(movie->streams[track].codecName, "pcm_f32le");
        EXPECT_EQ(movie->streams[track].sampleRate, 48000);
        EXPECT_EQ(movie->streams[track].channels, 2);
    }
    // The movie runs from the first frame to the last one grabbed before the stream stopped.
    EXPECT_GT(movie->durationSeconds, 1.0);
    EXPECT_LE(movie->durationSeconds, duration<double>(stopReturned - origin).count() + 1.0 / 60);
    // A loaded machine drops frames (counted, never queued without bound; the oldest go
    // first); the benchmark measures the rate. Here the video must run through the whole
    // recording: its last frame is one of the last second.
    EXPECT_GE(decodedVideoSeconds(paths.videoPath).value_or(0), 1.0);
    EXPECT_NEAR(dominantFrequency(decodedAudio(paths.videoPath, 0), 48000), 440, 10);
    EXPECT_NEAR(dominantFrequency(decodedAudio(paths.videoPath, 1), 48000), 1000, 20);
    EXPECT_EQ(audioTrackRoles(paths.videoPath), (AudioTrackRoles{0, 1, {}})) << "each track named after its role";
    const auto pixels = decodedRgbFrame(paths.videoPath, 1.0, 192, 108);
    ASSERT_EQ(pixels.size(), 192u * 108 * 3);
    EXPECT_TRUE(nearColor(QColor(pixels[0], pixels[1], pixels[2]), QColor(240, 120, 10), 20));
}

// A track file that cannot be written at the end fails the stop, but the movie is
// finished and the failure hands back the recording it kept.
TEST_F(CaptureEngineTest, ATrackThatCannotBeWrittenFailsTheStopAndKeepsTheMovie)
{
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    ASSERT_TRUE(waitFor(engine.start(display1(), paths, {})));
    {
        std::lock_guard lock(tracks->mutex);
        tracks->failWrites = true;
    }
    const auto stopped = waitFor(engine.stop());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, CaptureEngineError::Code::tracksNotWritten);
    EXPECT_EQ(stopped.error().message(),
              "The recording was saved, but its cursor and input tracks could not be written: disk full");
    ASSERT_TRUE(stopped.error().keptRecording);
    const CaptureResult& kept = *stopped.error().keptRecording;
    EXPECT_EQ(kept.videoPath, paths.videoPath);
    EXPECT_EQ(kept.videoRelativePath, paths.videoRelative);
    EXPECT_EQ(kept.cursorPath, paths.cursorPath);
    EXPECT_EQ(kept.frameSize, (Size{1920, 1080}));
    EXPECT_GT(decodedVideoFrameCount(paths.videoPath).value_or(0), 0);
    EXPECT_EQ(tracks->stops, 1);
    EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
}

// The stop's log line names what recorded the tracks.
TEST_F(CaptureEngineTest, TheStopLogNamesTheTrackers)
{
    struct Case {
        const char* name;
        bool byMouseTracker;
        std::string line;
    };
    const Case cases[] = {
        {"the mouse tracker", true, "[CaptureEngine] MouseTracker stopped: 3 cursor samples, 2 events"},
        {"the fallback trackers", false, "[CaptureEngine] Trackers stopped: 3 cursor samples, 2 events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracks->byMouseTracker = c.byMouseTracker;
        CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
        ASSERT_TRUE(waitFor(engine.start(display1(), clipPathsIn(bundle), {})));
        g_engineLog.clear();
        Log::setSink(captureEngineLog);
        const auto stopped = waitFor(engine.stop());
        Log::setSink(nullptr);
        ASSERT_TRUE(stopped) << stopped.error().message();
        EXPECT_NE(std::find(g_engineLog.begin(), g_engineLog.end(), c.line), g_engineLog.end());
    }
}

// The end of a recording logs, once, how many frames were dropped (ticks the grab skipped
// and frames the writer could not take) of all the frames the recording should have had.
TEST_F(CaptureEngineTest, TheStopLogsTheDroppedFramesOnce)
{
    plan.skippedFrames = 5;
    CaptureEngine engine(fakeTracking(tracks), fakeStreams(plan));
    const ClipMediaPaths paths = clipPathsIn(bundle);
    ASSERT_TRUE(waitFor(engine.start(display1(), paths, {})));
    g_engineLog.clear();
    Log::setSink(captureEngineLog);
    const auto stopped = waitFor(engine.stop());
    Log::setSink(nullptr);
    ASSERT_TRUE(stopped) << stopped.error().message();

    std::vector<std::pair<unsigned, unsigned>> counts;
    for (const std::string& line : g_engineLog) {
        unsigned dropped = 0, all = 0;
        if (std::sscanf(line.c_str(), "[CaptureEngine] dropped %u of %u frames", &dropped, &all) == 2)
            counts.emplace_back(dropped, all);
    }
    ASSERT_EQ(counts.size(), 1u);
    const std::optional<int> written = decodedVideoFrameCount(paths.videoPath);
    ASSERT_TRUE(written);
    EXPECT_GE(counts[0].first, 5u);
    EXPECT_EQ(counts[0].second - counts[0].first, static_cast<unsigned>(*written));
}

// Several short recordings of a small window with the system audio and the microphone:
// each audio track runs from the movie's first frame to the end of its last, within one
// audio packet, with no jump in its packet times, and holds as many samples as that span.
TEST_F(CaptureEngineTest, EveryAudioTrackCoversTheWholeMovieWithoutAJump)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto window = windows.create({"Short takes", "Takes", QColor(30, 90, 200), 100, 100, 320, 240});
    windows.publishClientList();
    const CaptureSource source{"window-" + std::to_string(window), CaptureSource::Kind::window, "Short takes", "Takes",
                               {320, 240}, std::nullopt, window, std::nullopt};
    constexpr double kSample = 1.0 / 48000;
    for (const milliseconds length : {1500ms, 2000ms, 2500ms, 1800ms, 3000ms}) {
        SCOPED_TRACE(std::to_string(length.count()) + " ms");
        CaptureEngine engine(fakeTracking(tracks), screenStreamFactory());
        const ClipMediaPaths paths = clipPathsIn(bundle);
        const auto started = waitFor(engine.start(source, paths, {.includesMicrophone = true, .includesSystemAudio = true}));
        ASSERT_TRUE(started) << started.error().message();
        const auto origin = steady_clock::time_point(duration_cast<steady_clock::duration>(*tracks->origin));
        while (steady_clock::now() < origin + length)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto stopped = waitFor(engine.stop());
        ASSERT_TRUE(stopped) << stopped.error().message();

        const std::vector<ProbedPacket> video = probedPackets(paths.videoPath, "v:0");
        ASSERT_FALSE(video.empty());
        double videoEnd = 0;
        for (const ProbedPacket& packet : video)
            videoEnd = std::max(videoEnd, packet.seconds + 1.0 / 60);
        for (int track : {0, 1}) {
            SCOPED_TRACE(track == 0 ? "system audio" : "microphone");
            const std::vector<ProbedPacket> packets = probedPackets(paths.videoPath, "a:" + std::to_string(track));
            ASSERT_FALSE(packets.empty());
            EXPECT_NEAR(packets.front().seconds, 0, kSample);
            double longest = packets.front().duration;
            std::vector<std::string> jumps;
            for (std::size_t i = 1; i < packets.size(); ++i) {
                const double expected = packets[i - 1].seconds + packets[i - 1].duration;
                if (std::abs(packets[i].seconds - expected) > 1.5 * kSample)
                    jumps.push_back(std::to_string(expected) + " s -> " + std::to_string(packets[i].seconds) + " s");
                longest = std::max(longest, packets[i].duration);
            }
            EXPECT_TRUE(jumps.empty()) << jumps.size() << " jumps, the first " << jumps.front();
            const double audioEnd = packets.back().seconds + packets.back().duration;
            EXPECT_NEAR(audioEnd, videoEnd, longest);
            const std::vector<float> samples = decodedAudio(paths.videoPath, track);
            EXPECT_NEAR(static_cast<double>(samples.size()) * kSample, audioEnd, 2 * kSample);
        }
    }
}

namespace {

// 20 ms of a 440 Hz stereo tone at half scale, the `index`-th of a continuous run from `from`.
CaptureSample toneChunk(SampleType type, nanoseconds from, int index)
{
    constexpr int frames = 960;
    CaptureSample sample;
    sample.type = type;
    sample.presentationTime = from + index * 20ms;
    sample.audio.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(index * frames + i) / 48000;
        sample.audio[static_cast<std::size_t>(i) * 2] = sample.audio[static_cast<std::size_t>(i) * 2 + 1] =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    return sample;
}

// 20 ms of stereo sound holding `level` throughout, at `at`.
CaptureSample levelChunk(SampleType type, nanoseconds at, float level)
{
    CaptureSample sample;
    sample.type = type;
    sample.presentationTime = at;
    sample.audio.assign(960 * 2, level);
    return sample;
}

// The fake streams, remembering what the engine asked of the last one.
CaptureStreamFactory recordingConfiguration(CaptureStreamFactory streams, std::optional<StreamConfiguration>& asked)
{
    return [streams = std::move(streams), &asked](const StreamConfiguration& configuration, SampleSink& sink) {
        asked = configuration;
        return streams(configuration, sink);
    };
}

}   // namespace

// Sound opened before the start (while a countdown runs) is held while the writer is made:
// the movie's sound track begins with what came from the zero on, and nothing from before
// it. The stream itself is asked for no sound.
TEST_F(CaptureEngineTest, SoundOpenedAheadIsInTheMovieFromItsZero)
{
    auto sounds = std::make_shared<FakeSoundLog>();
    std::optional<StreamConfiguration> asked;
    CaptureEngine engine(fakeTracking(tracks), recordingConfiguration(fakeStreams(plan), asked));
    engine.setSoundFactory(fakeSounds(sounds));
    engine.openSoundAhead({.includesMicrophone = true});
    ASSERT_TRUE(runEventsUntil([&] { return sounds->openedCount() == 1; }));
    // The countdown's sound, loud and flat: none of it belongs to the movie.
    const nanoseconds countdown = steady_clock::now().time_since_epoch();
    for (int k = 0; k < 80; ++k)
        ASSERT_TRUE(sounds->play(levelChunk(SampleType::microphone, countdown - 2s + k * 20ms, 0.9f)));
    engine.startsNow(false);
    const nanoseconds from = steady_clock::now().time_since_epoch();   // a moment after the zero
    ASSERT_TRUE(sounds->play(levelChunk(SampleType::microphone, countdown - 20ms, 0.9f)));   // before the zero
    // Half a second of tone, all of it before the writer exists.
    for (int k = 0; k < 25; ++k)
        ASSERT_TRUE(sounds->play(toneChunk(SampleType::microphone, from, k)));

    const ClipMediaPaths paths = clipPathsIn(bundle);
    const auto started = waitFor(engine.start(display1(), paths, {.includesMicrophone = true}));
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_TRUE(tracks->origin);
    const nanoseconds zero = *tracks->origin;
    ASSERT_LE(zero, from);
    ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now().time_since_epoch() > from + 800ms; }));
    const auto stopped = waitFor(engine.stop());
    ASSERT_TRUE(stopped) << stopped.error().message();
    EXPECT_EQ(sounds->stopCount(), 1) << "the sound is closed with the recording";

    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->capturesAudio);
    EXPECT_FALSE(asked->captureMicrophone);
    EXPECT_EQ(sounds->opened.front().captureMicrophone, true);
    EXPECT_EQ(sounds->opened.front().capturesAudio, false);
    const std::vector<float> track = decodedAudio(paths.videoPath, 0);
    const double offset = duration<double>(from - zero).count();
    ASSERT_GE(track.size(), static_cast<std::size_t>((offset + 0.5) * 48000));
    EXPECT_LT(peak(track), 0.6f) << "sound from before the zero is in the movie";
    const auto loud = std::find_if(track.begin(), track.end(), [](float v) { return std::abs(v) > 0.25f; });
    EXPECT_NEAR(static_cast<double>(loud - track.begin()) / 48000, offset, 0.002) << "the tone is not where it was heard";
    EXPECT_GT(toneLevel(track, 48000, 440, offset + 0.02, offset + 0.48), 0.4);
}

// A sound that cannot be opened, or that stops before the start, fails the start as a
// stream that cannot start does, leaving nothing behind.
TEST_F(CaptureEngineTest, ASoundThatFailsBeforeTheStartFailsIt)
{
    struct Case {
        const char* name;
        std::optional<std::string> openError;
        std::optional<std::string> stopsWith;
    };
    const Case cases[] = {
        {"cannot be opened", "no sound server: Connection refused", std::nullopt},
        {"stops while the countdown runs", std::nullopt, "the sound server went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sounds = std::make_shared<FakeSoundLog>();
        sounds->openError = c.openError;
        sounds->stopsWith = c.stopsWith;
        FakeStreamPlan streams;
        CaptureEngine engine(fakeTracking(tracks), fakeStreams(streams));
        engine.setSoundFactory(fakeSounds(sounds));
        engine.openSoundAhead({.includesMicrophone = true, .includesSystemAudio = true});
        engine.startsNow(false);
        const ClipMediaPaths paths = clipPathsIn(bundle);
        const auto started = waitFor(engine.start(display1(), paths, {.includesMicrophone = true, .includesSystemAudio = true}));
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message(),
                  "Capture stream failed to start: " + c.openError.value_or(c.stopsWith.value_or("")));
        EXPECT_EQ(engine.state(), CaptureEngine::State::idle);
        EXPECT_EQ(streams.startsCalled, 0) << "no picture is taken without its sound";
        EXPECT_FALSE(std::filesystem::exists(paths.videoPath));
        EXPECT_FALSE(std::filesystem::exists(bundle / "media")) << "the folder start made is removed";
        EXPECT_EQ(sounds->openedCount(), 1);
        EXPECT_TRUE(runEventsUntil([&] { return sounds->stopCount() == (c.stopsWith ? 1 : 0) && !sounds->running(); }))
            << "the sound is left open";
    }
}

// The sound a start records: the one opened ahead with the same switches, else one it
// opens beside the writer's set-up (the other is closed).
TEST_F(CaptureEngineTest, AStartRecordsTheSoundOpenedAheadOnlyWithTheSameSwitches)
{
    struct Case {
        const char* name;
        std::optional<CaptureSwitches> ahead;
        CaptureSwitches switches;
        int made;
    };
    const Case cases[] = {
        {"none opened ahead", std::nullopt, {.includesMicrophone = true}, 1},
        {"the same switches", CaptureSwitches{true, true}, {true, true}, 1},
        {"other switches", CaptureSwitches{.includesMicrophone = true}, {.includesSystemAudio = true}, 2},
        {"no sound asked for", CaptureSwitches{.includesMicrophone = true}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sounds = std::make_shared<FakeSoundLog>();
        FakeStreamPlan streams;
        CaptureEngine engine(fakeTracking(tracks), fakeStreams(streams));
        engine.setSoundFactory(fakeSounds(sounds));
        if (c.ahead) {
            engine.openSoundAhead(*c.ahead);
            ASSERT_TRUE(runEventsUntil([&] { return sounds->openedCount() == 1; }));
        }
        const ClipMediaPaths paths = clipPathsIn(bundle);
        const auto started = waitFor(engine.start(display1(), paths, c.switches));
        ASSERT_TRUE(started) << started.error().message();
        EXPECT_EQ(sounds->made, c.made);
        const bool recordsSound = c.switches.anySound();
        ASSERT_TRUE(runEventsUntil([&] { return sounds->stopCount() == c.made - (recordsSound ? 1 : 0); }))
            << "a sound the start does not record is closed";
        if (recordsSound) {
            const StreamConfiguration& recorded = sounds->opened.back();
            EXPECT_EQ(recorded.captureMicrophone, c.switches.includesMicrophone);
            EXPECT_EQ(recorded.capturesAudio, c.switches.includesSystemAudio);
        }
        const auto stopped = waitFor(engine.stop());
        ASSERT_TRUE(stopped) << stopped.error().message();
        EXPECT_EQ(sounds->stopCount(), c.made);
    }
}
