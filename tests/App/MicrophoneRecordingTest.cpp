#include "TestSupport/AppFixtures.h"
#include "Capture/CaptureEngine.h"
#include "Capture/ScreenStream.h"
#include "TestSupport/CaptureFakes.h"
#include "Document/ProjectBundle.h"
#include "Export/Exporter.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr double kTone = 80;   // where the noise suppressor's equaliser takes 6.9 dB off

// The test sound server's default input for as long as the object lives, then test_sine again.
class DefaultSource {
public:
    explicit DefaultSource(const std::string& name) { ok_ = runTool({"pactl", "set-default-source", name}); }
    ~DefaultSource() { runTool({"pactl", "set-default-source", "test_sine"}); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

CaptureSource display1()
{
    return CaptureSource{"display-1", CaptureSource::Kind::display, "Display 1", "1920 \u00d7 1080", {1920, 1080}, 1u,
                         std::nullopt, std::nullopt};
}

}   // namespace

// The microphone recorded without the system audio is the recording's only audio track. It
// is named the microphone, and the export's mix treats it so: the Microphone slider sets
// it, the System Audio slider leaves it, and the noise suppressor cleans it.
TEST(MicrophoneRecording, AMicrophoneRecordedAloneIsMixedAsTheMicrophone)
{
    ensureWidgetApplication();
    TempDir folder;
    const auto tone = folder / "tone.wav";
    ASSERT_TRUE(runTool({"sox", "-n", "-r", "48000", "-c", "2", tone.string(), "synth", "60", "sine",
                         std::to_string(kTone), "vol", "0.5"}));
    const DefaultSource microphone("test_mic");
    ASSERT_TRUE(microphone.ok());
    QProcess player;   // stopped when it goes
    player.start("paplay", {"-d", "test_mic_sink", QString::fromStdString(tone.string())});
    ASSERT_TRUE(player.waitForStarted(60000));

    const ProjectBundle bundle(folder / "Project.velnorscreen", Project{});
    const ClipMediaPaths paths = bundle.newClipMediaPaths(Uuid::random());
    auto tracks = std::make_shared<TrackingLog>();
    CaptureEngine engine(fakeTracking(tracks), screenStreamFactory());
    const auto started = waitFor(engine.start(display1(), paths, {.includesMicrophone = true}));
    ASSERT_TRUE(started) << started.error().message();
    // The sound server hands a new stream its first samples late, and a busy machine writes
    // the movie late: record until the movie holds a second of the tone.
    const auto holdsTone = [&] {
        const std::vector<float> heard = decodedAudio(paths.videoPath, 0);
        const double seconds = static_cast<double>(heard.size()) / kRate;
        return seconds > 1.5 && toneLevel(heard, kRate, kTone, seconds - 1.2, seconds - 0.2) > 0.1;
    };
    ASSERT_TRUE(runEventsUntil(holdsTone, 120s)) << "the tone never reached the movie";
    const auto result = waitFor(engine.stop());
    ASSERT_TRUE(result) << result.error().message();

    const auto movie = probeMovie(paths.videoPath);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 2u);
    EXPECT_EQ(audioTrackRoles(paths.videoPath), (AudioTrackRoles{std::nullopt, 0, {}}));
    const std::vector<float> recorded = decodedAudio(paths.videoPath, 0);
    const double seconds = static_cast<double>(recorded.size()) / kRate;
    const double from = seconds - 1.2;
    const double to = seconds - 0.2;
    const double level = toneLevel(recorded, kRate, kTone, from, to);
    ASSERT_GT(level, 0.1);

    Clip clip;
    clip.sourceVideoPath = paths.videoRelative;
    clip.sourceOut = ProjectTime{seconds};
    clip.sourceSize = Size{1920, 1080};
    const struct {
        std::string name;
        AudioConfig audio;
        double expected;   // of the recorded level
    } cases[] = {
        {"the microphone at 0", {1.0, 0.0, false, false}, 0.0},
        {"the microphone at 1", {1.0, 1.0, false, false}, 1.0},
        {"the system audio at 0 leaves the microphone", {0.0, 1.0, false, false}, 1.0},
        {"noise suppression on the microphone", {1.0, 1.0, false, true}, std::pow(10.0, -6.9 / 20)},
        {"ducking has no system audio to lower", {1.0, 1.0, true, false}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clip.audio = c.audio;
        Project project;
        project.timeline.tracks = Timeline::defaultTracks();
        project.timeline.clips = {clip};
        const ExportConfiguration config{folder / "out.mp4", ExportConfiguration::Container::mp4,
                                         ExportConfiguration::Codec::h264, true,
                                         ExportConfiguration::Preset::custom(160, 90, 30, 300'000)};
        Exporter exporter;
        const auto exported = exporter.exportProject(ExportSource{bundle.folder(), project}, config, [](double) {});
        ASSERT_TRUE(exported) << exported.error().message();
        const std::vector<float> sound = decodedAudio(config.outputPath, 0);
        EXPECT_NEAR(toneLevel(sound, kRate, kTone, from, to) / level, c.expected, 0.06);
    }
}
