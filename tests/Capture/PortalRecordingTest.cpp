#include "Capture/CaptureEngine.h"
#include "Capture/PortalScreenStream.h"
#include "Capture/PortalSources.h"
#include "Document/ProjectBundle.h"
#include "Platform/Settings/UserSettings.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "Support/Log.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestWindows.h"
#include "TestSupport/CaptureFakes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <cstdlib>
#include <mutex>
#include <regex>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

std::mutex g_logLock;
std::vector<std::string> g_log;
void keepLogLine(std::string_view line)
{
    std::lock_guard lock(g_logLock);
    g_log.emplace_back(line);
}

// A Wayland client that fills the screen: a fixed banner over a counter that changes about
// fifty times a second, white on blue.
class CounterClient {
public:
    CounterClient()
    {
        process_.start("foot", {"-f", "DejaVu Sans Mono:size=40", "-o", "colors.background=3050a0", "-o",
                                "colors.foreground=ffffff", "-e", "sh", "-c",
                                "printf 'VELNOR WAYLAND\\n'; i=0; while :; do printf '\\r%08d' $i; i=$((i+1)); "
                                "sleep 0.02; done"});
    }
    ~CounterClient()
    {
        process_.kill();
        process_.waitForFinished(30000);
    }
    // The window is mapped and drawn: the compositor lists it.
    bool shown()
    {
        if (!process_.waitForStarted(30000))
            return false;
        return runEventsUntil([] {
            const auto tree = commandOutput("swaymsg -t get_tree");
            return tree && tree->find("\"app_id\": \"foot\"") != std::string::npos;
        });
    }

private:
    QProcess process_;
};

CaptureSource screenCard()
{
    for (const CaptureSource& card : PortalSources::cards(ScreenCastOffer{1, 0}))
        return card;
    return {};
}

bool logged(std::string_view text)
{
    std::lock_guard lock(g_logLock);
    return std::any_of(g_log.begin(), g_log.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool loggedFirstPicture() { return logged("sent its first picture"); }

std::optional<std::pair<std::uint64_t, std::uint64_t>> droppedOfTotal()
{
    std::lock_guard lock(g_logLock);
    static const std::regex pattern(R"(dropped (\d+) of (\d+) frames)");
    for (const std::string& line : g_log) {
        std::smatch match;
        if (std::regex_search(line, match, pattern))
            return std::pair{std::stoull(match[1]), std::stoull(match[2])};
    }
    return std::nullopt;
}

// Mean absolute difference per channel of two RGB24 pictures of the same size.
double meanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 255 : sum / double(a.size());
}

std::vector<unsigned char> rgbOf(const QImage& image, int width, int height)
{
    const QImage scaled = image.convertToFormat(QImage::Format_RGB888).scaled(width, height, Qt::IgnoreAspectRatio,
                                                                             Qt::SmoothTransformation);
    std::vector<unsigned char> rgb;
    for (int y = 0; y < height; ++y) {
        const auto* row = scaled.constScanLine(y);
        rgb.insert(rgb.end(), row, row + width * 3);
    }
    return rgb;
}

class PortalRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("VELNOR_WAYLAND_ENV"))
            GTEST_SKIP() << "runs inside scripts/with-wayland-env";
        ensureApplication();
        Log::setSink(keepLogLine);
        std::lock_guard lock(g_logLock);
        g_log.clear();
    }
    void TearDown() override { Log::setSink(nullptr); }

    std::unique_ptr<CaptureEngine> makeEngine()
    {
        auto engine = std::make_unique<CaptureEngine>(nullptr, portalScreenStreamFactory());
        engine->setSourceResolver(PortalSources::resolver(PortalSources::RestoreTokens(defaults)));
        return engine;
    }

    // A short recording: after it the portal has copied the screen as it stands, so the next
    // session gets no picture until the screen changes.
    void recordOnce()
    {
        TempDir project;
        const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
        auto engine = makeEngine();
        const auto started = waitFor(engine->start(screenCard(), paths, {}));
        ASSERT_TRUE(started) << started.error().message();
        (void)waitFor(engine->stop());
    }

    // A minute of 440 Hz into the default output, which the system audio records.
    void playTone440(QProcess& player)
    {
        const auto tone = folder / "tone440.wav";
        ASSERT_TRUE(commandOutput("sox -n -r 48000 -c 2 " + tone.string() + " synth 60 sine 440 vol 0.5"));
        player.start("paplay", {"-d", "test_out", QString::fromStdString(tone.string())});
        ASSERT_TRUE(player.waitForStarted(30000));
    }

    TempDir folder;
    UserSettings defaults{QString::fromStdString((folder / "settings.ini").string())};
};

}   // namespace

// Five seconds of a changing screen through the portal at 60 frames a second, with the
// system audio (440 Hz into the default output) and the microphone (1 kHz into the sink
// whose monitor is the default input), both through PipeWire's PulseAudio service.
TEST_F(PortalRecordingTest, RecordsAChangingScreenWithBothAudioTracks)
{
    CounterClient client;
    ASSERT_TRUE(client.shown()) << "the counter window did not appear";
    const auto systemTone = folder / "tone440.wav";
    const auto micTone = folder / "tone1k.wav";
    ASSERT_TRUE(commandOutput("sox -n -r 48000 -c 2 " + systemTone.string() + " synth 60 sine 440 vol 0.5"));
    ASSERT_TRUE(commandOutput("sox -n -r 48000 -c 2 " + micTone.string() + " synth 60 sine 1000 vol 0.5"));
    QProcess systemPlayer;
    QProcess micPlayer;
    systemPlayer.start("paplay", {"-d", "test_out", QString::fromStdString(systemTone.string())});
    micPlayer.start("paplay", {"-d", "test_mic_sink", QString::fromStdString(micTone.string())});
    ASSERT_TRUE(systemPlayer.waitForStarted(30000) && micPlayer.waitForStarted(30000));

    TempDir project;
    const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
    auto engine = makeEngine();
    const auto started = waitFor(engine->start(screenCard(), paths, {.includesMicrophone = true, .includesSystemAudio = true}));
    ASSERT_TRUE(started) << started.error().message();
    const auto startReturned = steady_clock::now();
    EXPECT_EQ(engine->frameSize(), (Size{1280, 720}));
    EXPECT_TRUE(logged("[CaptureEngine] Starting screen capture of the portal's shared screen (1280x720 at 60 fps)..."));

    // A reference picture of the desktop half-way through, taken by the compositor itself.
    ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now() >= startReturned + 2500ms; }));
    const auto shotAt = steady_clock::now();
    const auto shot = folder / "desktop.png";
    ASSERT_TRUE(commandOutput("grim " + shot.string()));
    const auto holdsTone = [&](int track, double frequency, double tolerance) {
        return std::abs(dominantFrequency(decodedAudio(paths.videoPath, track), 48000) - frequency) <= tolerance;
    };
    ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now() >= startReturned + 5s; }));
    ASSERT_TRUE(runEventsUntil([&] { return holdsTone(0, 440, 10) && holdsTone(1, 1000, 20); }, 120s))
        << "the tones never reached the movie";
    const auto stopCalled = steady_clock::now();
    const auto result = waitFor(engine->stop());
    ASSERT_TRUE(result) << result.error().message();
    // The wlroots portal draws the pointer into the frames; no input could be followed.
    EXPECT_TRUE(result->cursorInFrames);
    EXPECT_FALSE(std::filesystem::exists(paths.eventsPath));

    const auto movie = probeMovie(paths.videoPath);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 3u);
    EXPECT_EQ(movie->streams[0].width, 1280);
    EXPECT_EQ(movie->streams[0].height, 720);
    EXPECT_GE(movie->durationSeconds, 5.0 - 1.0 / 60);

    // The frame clock ticked at 60 per second from the first frame to the stop, although
    // the screen changed less often: every tick is a frame written or a drop counted.
    const auto counts = droppedOfTotal();
    ASSERT_TRUE(counts) << "no frame count in the log";
    const double ticksAtLeast = duration<double>(stopCalled - startReturned).count() * 60;
    const double ticksAtMost = duration<double>(steady_clock::now() - startReturned).count() * 60 + 120;
    EXPECT_GE(double(counts->second), ticksAtLeast - 2);
    EXPECT_LE(double(counts->second), ticksAtMost);
    const auto frames = decodedVideoFrameCount(paths.videoPath);
    ASSERT_TRUE(frames);
    EXPECT_EQ(std::uint64_t(*frames), counts->second - counts->first);
    const auto packets = probedPackets(paths.videoPath, "v:0");
    ASSERT_FALSE(packets.empty());
    EXPECT_NEAR(packets.front().duration, 1.0 / 60, 1e-3);

    // The movie shows the client as the compositor drew it (the counter aside).
    const QImage reference(QString::fromStdString(shot.string()));
    ASSERT_FALSE(reference.isNull());
    const double shotSeconds = duration<double>(shotAt - startReturned).count();
    const auto frame = decodedRgbFrame(paths.videoPath, shotSeconds, 160, 90);
    const auto expected = rgbOf(reference, 160, 90);
    EXPECT_LT(meanDifference(frame, expected), 6.0);
    EXPECT_TRUE(nearColor(QColor(frame[3 * (89 * 160 + 80)], frame[3 * (89 * 160 + 80) + 1],
                                  frame[3 * (89 * 160 + 80) + 2]),
                           QColor(0x30, 0x50, 0xa0), 16))
        << "the bottom of the frame is not the client's blue";

    // Both audio tracks run the whole movie.
    for (int track : {0, 1}) {
        const auto samples = decodedAudio(paths.videoPath, track);
        EXPECT_GE(double(samples.size()) / 48000, movie->durationSeconds - 0.05) << "track " << track;
    }
    EXPECT_NEAR(dominantFrequency(decodedAudio(paths.videoPath, 0), 48000), 440, 10);
    EXPECT_NEAR(dominantFrequency(decodedAudio(paths.videoPath, 1), 48000), 1000, 20);
}

// The portal's restore token from the first recording is handed over on the second start
// (as the bus shows it) and the sharing goes on without a chooser.
TEST_F(PortalRecordingTest, TheSecondStartReusesTheRestoreToken)
{
    CounterClient client;   // the portal sends a frame only when something changes
    ASSERT_TRUE(client.shown()) << "the counter window did not appear";
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "interface='org.freedesktop.portal.ScreenCast',member='SelectSources'"});
    ASSERT_TRUE(monitor.waitForStarted(30000));
    // It names itself on the bus first: from then on it sees every call.
    ASSERT_TRUE(runEventsUntil([&] { return monitor.bytesAvailable() > 0; }));

    const PortalSources::RestoreTokens tokens(defaults);
    std::vector<std::string> kept;
    for (int recording = 0; recording < 2; ++recording) {
        TempDir project;
        const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
        auto engine = makeEngine();
        const auto started = waitFor(engine->start(screenCard(), paths, {}));
        ASSERT_TRUE(started) << started.error().message();
        const auto stopped = waitFor(engine->stop());
        ASSERT_TRUE(stopped) << stopped.error().message();
        kept.push_back(tokens.token(CaptureSource::Kind::display));
        ASSERT_FALSE(kept.back().empty()) << "recording " << recording << " left no restore token";
    }
    std::string calls;
    ASSERT_TRUE(runEventsUntil([&] {
        calls += monitor.readAll().toStdString();
        return calls.find("\"" + kept[0] + "\"") != std::string::npos;
    }, 30s)) << "the second SelectSources did not carry the first token:\n" << calls;
    monitor.kill();
    monitor.waitForFinished(30000);
}

// A new session of a screen that has not changed since the portal last copied it gets no
// picture until the screen changes (wlroots sends damaged frames only). The recording
// starts all the same: its time and audio run from the start, and the first picture, once
// a window appears, stands for the still time before it.
TEST_F(PortalRecordingTest, RecordsAStillScreenFromItsStart)
{
    ASSERT_NO_FATAL_FAILURE(recordOnce());
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(playTone440(player));

    TempDir project;
    const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
    auto engine = makeEngine();
    const auto started = waitFor(engine->start(screenCard(), paths, {.includesSystemAudio = true}));
    ASSERT_TRUE(started) << started.error().message();
    const auto startReturned = steady_clock::now();
    ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now() >= startReturned + 1500ms; }));
    ASSERT_FALSE(loggedFirstPicture()) << "the screen changed while nothing drew";
    CounterClient client;
    ASSERT_TRUE(client.shown()) << "the counter window did not appear";
    ASSERT_TRUE(runEventsUntil([] { return loggedFirstPicture(); }, 60s)) << "no picture after the screen changed";
    const auto result = waitFor(engine->stop());
    ASSERT_TRUE(result) << result.error().message();

    // The movie's time began at the start, where the first picture stands until its own moment.
    const auto movie = probeMovie(paths.videoPath);
    ASSERT_TRUE(movie);
    EXPECT_GE(movie->durationSeconds, 1.5);
    const auto packets = probedPackets(paths.videoPath, "v:0");
    ASSERT_GE(packets.size(), 2u);
    EXPECT_NEAR(packets.front().seconds, 0, 1e-3);
    EXPECT_GE(packets[1].seconds, 1.5 - 1.0 / 60);
    EXPECT_LT(meanDifference(decodedRgbFrame(paths.videoPath, 0, 160, 90),
                             decodedRgbFrame(paths.videoPath, packets[1].seconds, 160, 90)),
              2.0);
    // The sound of the still stretch is kept.
    const auto audio = decodedAudio(paths.videoPath, 0);
    EXPECT_GE(double(audio.size()) / 48000, movie->durationSeconds - 0.05);
    EXPECT_GT(toneLevel(audio, 48000, 440, 0.3, 1.3), 0.05) << "the tone is missing before the first picture";
    player.kill();
    player.waitForFinished(30000);
}

// A still screen that never changes while recording sends no picture at all. The recording
// is kept all the same, black at the shared screen's size from start to stop, with all of
// its sound, and the stop says that the screen sent no picture.
TEST_F(PortalRecordingTest, AScreenThatNeverChangesKeepsItsSoundOverABlackPicture)
{
    ASSERT_NO_FATAL_FAILURE(recordOnce());
    QProcess player;
    ASSERT_NO_FATAL_FAILURE(playTone440(player));

    TempDir project;
    const ClipMediaPaths paths = ProjectBundle(project.path(), Project{}).newClipMediaPaths(Uuid::random());
    auto engine = makeEngine();
    const auto started = waitFor(engine->start(screenCard(), paths, {.includesSystemAudio = true}));
    ASSERT_TRUE(started) << started.error().message();
    const auto startReturned = steady_clock::now();
    ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now() >= startReturned + 2s; }));
    const auto stopped = waitFor(engine->stop());
    ASSERT_FALSE(loggedFirstPicture()) << "the screen changed while nothing drew";
    player.kill();
    player.waitForFinished(30000);

    ASSERT_FALSE(stopped) << "the stop did not say that the screen sent no picture";
    EXPECT_EQ(stopped.error().code, CaptureEngineError::Code::screenSentNoPicture);
    EXPECT_NE(stopped.error().message().find("the screen sent no picture"), std::string::npos)
        << stopped.error().message();
    ASSERT_TRUE(stopped.error().keptRecording) << "the recording was not handed back to become a clip";
    EXPECT_EQ(stopped.error().keptRecording->videoPath, paths.videoPath);
    EXPECT_GE(stopped.error().keptRecording->duration.seconds, 2.0);
    EXPECT_TRUE(logged("[CaptureEngine] The screen-sharing stream sent no picture while recording"));

    // A movie that plays: black at the screen's size from start to stop, the sound throughout.
    const auto movie = probeMovie(paths.videoPath);
    ASSERT_TRUE(movie) << "no movie was kept";
    ASSERT_EQ(movie->streams.size(), 2u);
    EXPECT_EQ(movie->streams[0].width, 1280);
    EXPECT_EQ(movie->streams[0].height, 720);
    EXPECT_GE(movie->durationSeconds, 2.0 - 1.0 / 60);
    const auto videoSeconds = decodedVideoSeconds(paths.videoPath);
    ASSERT_TRUE(videoSeconds);
    EXPECT_GE(*videoSeconds, 2.0 - 2.0 / 60) << "the picture does not span the recording";
    for (const double at : {0.0, *videoSeconds}) {
        const auto frame = decodedRgbFrame(paths.videoPath, at, 160, 90);
        ASSERT_FALSE(frame.empty()) << "no picture at " << at << " s";
        EXPECT_LE(*std::max_element(frame.begin(), frame.end()), 16) << "not black at " << at << " s";
    }
    const auto audio = decodedAudio(paths.videoPath, 0);
    EXPECT_GE(double(audio.size()) / 48000, movie->durationSeconds - 0.05);
    EXPECT_GT(toneLevel(audio, 48000, 440, 0.3, 1.8), 0.05) << "the recorded sound is missing";
    // The editor's reader opens it and finds a picture mid-way.
    auto reader = MediaReader::open(paths.videoPath);
    ASSERT_TRUE(reader) << reader.error().message;
    ASSERT_TRUE((*reader)->videoTrack() && (*reader)->audioTrack());
    const auto midway = (*reader)->videoFrameAt(MediaTimestamp::fromSeconds(1.0));
    ASSERT_TRUE(midway && *midway) << "no picture one second in";
    EXPECT_EQ((*midway)->image.size(), QSize(1280, 720));
}
