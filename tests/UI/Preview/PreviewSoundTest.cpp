#include "Playback/PreviewSound.h"
#include "UI/Preview/PreviewWidget.h"

#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "Effects/PeakLimiter.h"
#include "Export/Exporter.h"
#include "Playback/ClipAudio.h"
#include "Playback/ExportSource.h"
#include "Playback/TimelineSound.h"
#include "Support/Log.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/CapturedSound.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/ManualSeconds.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "UI/Editor/EditorState.h"
#include "TestSupport/WidgetApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>

namespace {

constexpr int kSoundRate = CapturedSound::kRate;
// A tone of the generated media in either channel: 1/8, made stereo at -3 dB.
constexpr double kToneLevel = 0.125 * std::numbers::sqrt2 / 2;

// The speech analysis, except that it fails on a recording named "unanalysable.mov", as
// on a microphone track it cannot read.
SpeechFinder speechUnlessUnanalysable()
{
    return [](const std::filesystem::path& file, int audioTrack) -> Result<std::vector<VoiceActivitySegment>, AudioAnalysisError> {
        if (file.filename() == "unanalysable.mov")
            return fail(AudioAnalysisError{AudioAnalysisError::Code::unreadable, "Could not read"});
        return speechAnalysis()(file, audioTrack);
    };
}

// A preview of a project with one clip of the frame-index movie (440 Hz on its system-audio
// track, 1000 Hz on its microphone track, two seconds) at timeline 10 from source 0.5 to its
// end, and a one-second 700 Hz sound beside it, whose sound goes to a CapturedSound.
class PreviewSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureDarkWidgetApplication();
        folder_ = new TempDir;
        std::filesystem::create_directories(*folder_ / "media");
        ASSERT_TRUE(makeFrameIndexMovie(*folder_ / "media" / "index.mov"));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=48000:duration=1", "-c:a", "aac",
                               (*folder_ / "media" / "tone700.m4a").string()}));
        // The recording's and the sound's tones again as float samples: a coded file decoded from
        // a seek adds its own noise (AAC's noise substitution), a float one reads the same.
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=black:s=64x36:r=30:d=2", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=2", "-f", "lavfi", "-i",
                               "sine=frequency=1000:sample_rate=48000:duration=2", "-map", "0", "-map", "1", "-map", "2",
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le",
                               (*folder_ / "media" / "float.mov").string()}));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=48000:duration=1", "-c:a", "pcm_f32le",
                               (*folder_ / "media" / "tone700.wav").string()}));
        // Two audio tracks, 300 and 500 Hz at 0.1.
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.1*sin(2*PI*300*t):s=48000:d=2", "-f", "lavfi", "-i",
                               "aevalsrc=0.1*sin(2*PI*500*t):s=48000:d=2", "-map", "0", "-map", "1", "-c:a", "pcm_f32le",
                               (*folder_ / "media" / "two.mov").string()}));
        // Stereo tones at full scale, and one at -6 dBFS.
        for (const auto& [name, tone] : {std::pair{"full440.wav", "sin(2*PI*440*t)"}, std::pair{"full554.wav", "sin(2*PI*554*t)"},
                                         std::pair{"half440.wav", "0.5*sin(2*PI*440*t)"}})
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", std::string("aevalsrc=") + tone + "|" + tone + ":s=48000:d=2", "-c:a",
                                   "pcm_f32le", (*folder_ / "media" / name).string()}));
        // A recording whose system audio and microphone are both full scale.
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=black:s=64x36:r=30:d=2", "-f", "lavfi", "-i",
                               "aevalsrc=sin(2*PI*440*t):s=48000:d=2", "-f", "lavfi", "-i",
                               "aevalsrc=sin(2*PI*1000*t):s=48000:d=2", "-map", "0", "-map", "1", "-map", "2", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le",
                               "-metadata:s:a:0", "handler_name=System Audio", "-metadata:s:a:1",
                               "handler_name=Microphone", (*folder_ / "media" / "loud.mov").string()}));
    }
    static void TearDownTestSuite() { delete folder_; }
    static std::filesystem::path movie() { return *folder_ / "media" / "index.mov"; }

    virtual CapturedSound::Mode soundMode() const { return CapturedSound::Mode::free; }

    void SetUp() override
    {
        Clip clip = sampleClip("index", 10, 0.5, 2.0, 1);
        clip.sourceVideoPath = "media/index.mov";
        clip.sourceSize = Size{64, 36};
        Project project = sampleProject("Sound");
        project.canvasSize = clip.sourceSize;
        project.timeline.clips = {clip};
        bundle = std::make_shared<ProjectBundle>(folder_->path(), project);
        sound = std::make_unique<CapturedSound>(soundMode());
        preview = std::make_unique<PreviewWidget>(
            editor, PreviewWidget::Options{clock.clock(), compositorComposers(), sound->opener(), &mixes});
        preview->setBundle(bundle);
        preview->resize(320, 180);
        editor.setSelectedClipID(clip.id);
        editor.setPlayheadTime(10);   // at the clip: the file is black before it
        preview->show();
        ASSERT_EQ(preview->loadedClipID(), clip.id);
    }
    void TearDown() override { preview.reset(); }

    const Clip& clip() const { return bundle->project().timeline.clips.at(0); }
    void change(const std::function<void(Project&)>& edit) { bundle->update(edit); }

    // Home: the player and the playhead at the clip's start.
    void goToStart()
    {
        editor.setIsPlaying(false);
        preview->shortcut(PreviewWidget::Shortcut::jumpToStart)->trigger();
        ASSERT_EQ(editor.playheadTime(), 10);
    }

    // The clip played from its start: what the player wrote, once all of it was.
    std::vector<float> playFromStart()
    {
        goToStart();
        EXPECT_TRUE(waitUntil([&] { return mixes.isComplete(movie(), clip().audio); }));
        // The movie opens on a worker: its sound can start once it is open.
        EXPECT_TRUE(waitUntil([&] { return preview->player() && preview->player()->isLoaded(); }));
        editor.setIsPlaying(true);
        if (!preview->player()->isSounding())
            return {};
        EXPECT_TRUE(sound->waitForPlayedOut());
        return sound->lastRun();
    }

    // What the export's mix makes of the timeline from the first clip's start (the file is
    // silent before it), with each recording's slow part made by `mixSources` (unset: as the
    // export makes it).
    std::vector<float> exported(MixSourcesOf mixSources = {}) const
    {
        TimelineSoundRequest request = timelineSoundRequest(bundle->project().timeline, [](const std::optional<std::string>& path) {
            return path ? std::optional(*folder_ / *path) : std::nullopt;
        });
        request.includeAudio = true;
        request.mixSources = std::move(mixSources);
        Result<std::unique_ptr<TimelineSound>, ExporterError> audio =
            TimelineSound::open(request, clip().timelineStart.seconds, [] { return false; });
        EXPECT_TRUE(audio && *audio);
        std::vector<float> samples;
        if (!audio || !*audio)
            return samples;
        for (auto block = (*audio)->read(4096); block && *block; block = (*audio)->read(4096))
            samples.insert(samples.end(), (*block)->begin(), (*block)->end());
        return samples;
    }

    // The project exported at 64 by 36: a QuickTime movie with ProRes keeps its sound as
    // float samples, an MPEG-4 one has AAC.
    std::filesystem::path exportMovie(const std::string& name, bool floatSound) const
    {
        const std::filesystem::path out = *folder_ / name;
        const ExportConfiguration config{out, floatSound ? ExportConfiguration::Container::mov : ExportConfiguration::Container::mp4,
                                         floatSound ? ExportConfiguration::Codec::prores : ExportConfiguration::Codec::h264,
                                         true, ExportConfiguration::Preset::custom(64, 36, 30, 0)};
        Exporter exporter;
        const auto written = exporter.exportProject(ExportSource{folder_->path(), bundle->project()}, config, [](double) {});
        EXPECT_TRUE(written) << (written ? "" : written.error().message());
        return out;
    }

    // Plays from a timeline time until the sound is written out: what was written.
    std::vector<float> playFrom(double timelineSeconds)
    {
        editor.setIsPlaying(false);
        // From elsewhere first: a playhead already there moves nothing.
        editor.setPlayheadTime(0);
        editor.setPlayheadTime(timelineSeconds);
        EXPECT_TRUE(waitUntil([&] { return preview->player() && preview->player()->isLoaded(); }));
        editor.setIsPlaying(true);
        if (!preview->player()->isSounding())
            return {};
        EXPECT_TRUE(sound->waitForPlayedOut());
        return sound->lastRun();
    }

    static std::vector<float> monoOf(const std::vector<float>& stereo)
    {
        std::vector<float> mono;
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
            mono.push_back((stereo[i] + stereo[i + 1]) / 2);
        return mono;
    }

    // A file's mono samples from the clip's start at 10 s: the file is silent before it (but
    // for the little that AAC's coding spreads ahead of the clip's first sound).
    static std::vector<float> fromTheClip(std::vector<float> samples, bool coded = false)
    {
        EXPECT_GE(samples.size(), static_cast<std::size_t>(10 * kSoundRate));
        const auto lead = std::min(samples.size(), static_cast<std::size_t>(10 * kSoundRate));
        EXPECT_LE(peakOf({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(lead)}), coded ? 0.01f : 0.0f);
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(lead));
        return samples;
    }

    static float peakOf(const std::vector<float>& samples)
    {
        float peak = 0;
        for (float sample : samples)
            peak = std::max(peak, std::abs(sample));
        return peak;
    }

    static Clip soundClip(double timelineStart, double sourceIn, double sourceOut, double volume, std::int64_t row)
    {
        Clip music = sampleClip("music", timelineStart, sourceIn, sourceOut, 1, row);
        music.sourceVideoPath.clear();
        music.sourceAudioPath = "media/tone700.m4a";
        music.audio.systemAudioVolume = volume;
        music.audio.ducking = false;
        return music;
    }

    static TempDir* folder_;
    ManualSeconds clock;
    EditorState editor;
    std::shared_ptr<ProjectBundle> bundle;
    PreviewSoundMixes mixes{nullptr, speechUnlessUnanalysable()};
    std::unique_ptr<CapturedSound> sound;
    std::unique_ptr<PreviewWidget> preview;
};

TempDir* PreviewSoundTest::folder_ = nullptr;

class PreviewPacedSoundTest : public PreviewSoundTest {
protected:
    CapturedSound::Mode soundMode() const override { return CapturedSound::Mode::paced; }
};

}   // namespace

TEST_F(PreviewSoundTest, PlaysTheClipsMixAsTheExportWritesIt)
{
    struct MixCase {
        const char* name;
        AudioConfig audio;
        double systemLevel;   // of the 440 Hz track in the middle, relative to as recorded; < 0: not checked
        double micLevel;
    };
    const MixCase cases[] = {
        {"as recorded", {1, 1, false, false}, 1, 1},
        {"volumes", {0.5, 1.5, false, false}, 0.5, 1.5},
        // The microphone's tone is speech throughout: the system audio ducks to a quarter.
        {"ducking", {1, 1, true, false}, 0.25, 1},
        {"noise suppression", {1, 1, false, true}, 1, -1},
        {"both switches, as new clips have them", AudioConfig::standard(), 0.25, -1},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) { project.timeline.clips[0].audio = c.audio; });
        const std::vector<float> played = playFromStart();
        const std::vector<float> expected = exported();
        // The same samples from the clip's in point, as far as the export goes (it stops at
        // the out point; the player's sound runs to the end of the recording's audio).
        ASSERT_GT(expected.size(), static_cast<std::size_t>(kSoundRate));
        ASSERT_GE(played.size(), expected.size());
        float largest = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            largest = std::max(largest, std::abs(played[i] - expected[i]));
        EXPECT_LT(largest, 1e-5f);
        const std::vector<float> left = CapturedSound::leftOf(played);
        if (c.systemLevel >= 0) {
            EXPECT_NEAR(toneLevel(left, kSoundRate, 440, 0.5, 1.2), c.systemLevel * kToneLevel, 0.01);
        }
        if (c.micLevel >= 0) {
            EXPECT_NEAR(toneLevel(left, kSoundRate, 1000, 0.5, 1.2), c.micLevel * kToneLevel, 0.01);
        }
    }
}

TEST_F(PreviewSoundTest, TheMicrophoneIsCleanedOncePerRecording)
{
    // Whatever the ducking and the volumes, the microphone plays from one cleaned file.
    std::optional<std::filesystem::path> cleaned;
    for (const AudioConfig audio : {AudioConfig{1, 1, true, true}, AudioConfig{1, 1, false, true},
                                    AudioConfig{0.5, 1.5, false, true}}) {
        ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(movie(), audio); }));
        const std::shared_ptr<const RecordingMixSources> sources = mixes.sources(movie(), audio);
        ASSERT_TRUE(sources && sources->cleanedMicrophone);
        if (!cleaned)
            cleaned = sources->cleanedMicrophone->path();
        EXPECT_EQ(sources->cleanedMicrophone->path(), *cleaned);
    }
}

TEST_F(PreviewSoundTest, PlaysTheSoundClipsUnderTheClipAndLeavesMutedRowsOut)
{
    const std::int64_t musicRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::music);
    // Half a second of the sound (its 0.2 … 0.7 s), at half its level, from timeline 10.5:
    // 1.0 … 1.5 s of the movie, 0.5 … 1.0 s into what the player writes.
    change([&](Project& project) {
        project.timeline.clips[0].audio = {1, 1, false, false};
        project.timeline.clips.push_back(soundClip(10.5, 0.2, 0.7, 0.5, musicRow));
    });
    struct RowCase {
        const char* name;
        bool clipRowMuted;
        bool musicRowMuted;
    };
    for (const RowCase& c : {RowCase{"nothing muted", false, false}, RowCase{"the clip's row muted", true, false},
                             RowCase{"the sound's row muted", false, true}, RowCase{"both rows muted", true, true}}) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            project.timeline.tracks[static_cast<std::size_t>(clip().trackIndex)].muted = c.clipRowMuted;
            project.timeline.tracks[static_cast<std::size_t>(musicRow)].muted = c.musicRowMuted;
        });
        const std::vector<float> left = CapturedSound::leftOf(playFromStart());
        // The picture stays whatever is muted.
        EXPECT_TRUE(preview->player()->isLoaded());
        if (c.clipRowMuted && c.musicRowMuted) {
            EXPECT_EQ(peakOf(left), 0.0f);
            continue;
        }
        ASSERT_GT(left.size(), static_cast<std::size_t>(1.25 * kSoundRate));
        const double clipLevel = c.clipRowMuted ? 0 : kToneLevel;
        EXPECT_NEAR(toneLevel(left, kSoundRate, 440, 0.05, 1.25), clipLevel, 0.005);
        EXPECT_NEAR(toneLevel(left, kSoundRate, 1000, 0.05, 1.25), clipLevel, 0.005);
        const double soundLevel = c.musicRowMuted ? 0 : kToneLevel / 2;
        EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.05, 0.45), 0.003);
        EXPECT_NEAR(toneLevel(left, kSoundRate, 700, 0.55, 0.95), soundLevel, 0.005);
        EXPECT_LT(toneLevel(left, kSoundRate, 700, 1.05, 1.25), 0.003);
    }

    // A sound clip on a row that does not exist is heard, whatever the last row says.
    change([&](Project& project) {
        project.timeline.tracks[static_cast<std::size_t>(clip().trackIndex)].muted = false;
        project.timeline.tracks.back().muted = true;
        project.timeline.clips[1].trackIndex = 99;
    });
    EXPECT_NEAR(toneLevel(CapturedSound::leftOf(playFromStart()), kSoundRate, 700, 0.55, 0.95), kToneLevel / 2, 0.005);
}

// The preview plays sound at the timeline's times, as the export does: played from the clip
// at 10 s, a sound clip in the gap before it is not heard, one that starts 0.2 s into it is
// heard from then.
TEST_F(PreviewSoundTest, ASoundClipIsHeardWhereTheTimelinePutsIt)
{
    const std::int64_t musicRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::music);
    struct PlaceCase {
        const char* name;
        double start;
        bool heard;
    };
    for (const PlaceCase& c : {PlaceCase{"in the gap before the clip", 5, false}, PlaceCase{"0.2 s into the clip", 10.2, true}}) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            project.timeline.clips.resize(1);
            project.timeline.clips[0].audio = {1, 1, false, false};
            // Its 0.2 … 0.7 s at half its level.
            project.timeline.clips.push_back(soundClip(c.start, 0.2, 0.7, 0.5, musicRow));
        });
        editor.setIsPlaying(false);
        editor.setSelectedClipID(clip().id);
        editor.setPlayheadTime(10);
        ASSERT_TRUE(waitUntil([&] { return preview->loadedClipID() == clip().id && preview->player()->isLoaded(); }));
        ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(movie(), clip().audio); }));
        editor.setIsPlaying(true);
        ASSERT_TRUE(preview->player()->isSounding());
        ASSERT_TRUE(sound->waitForPlayedOut());
        const std::vector<float> left = CapturedSound::leftOf(sound->lastRun());
        ASSERT_GT(left.size(), static_cast<std::size_t>(kSoundRate));
        if (c.heard) {
            EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.02, 0.15), 0.003) << "not before its start";
            EXPECT_NEAR(toneLevel(left, kSoundRate, 700, 0.25, 0.65), kToneLevel / 2, 0.005);
            EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.75, 0.95), 0.003) << "nor after its end";
        } else {
            EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.05, 0.95), 0.003);
        }
        EXPECT_NEAR(toneLevel(left, kSoundRate, 440, 0.05, 0.95), kToneLevel, 0.005);
        // Playback stops at the clip's end before the next case moves the playhead.
        ASSERT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    }
}

TEST_F(PreviewSoundTest, SoundClipsPlayAtTheirOwnSpeedWhateverTheClipsSpeed)
{
    const std::int64_t musicRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::music);
    struct SpeedCase {
        const char* name;
        double clipSpeed;
        double soundSpeed;
        double soundEnd;   // seconds into what is written: the sound's 0.2 … 0.5 s start at 0.2
    };
    const SpeedCase cases[] = {
        {"the clip at speed 2", 2, 1, 0.5},
        {"the sound at speed 2", 1, 2, 0.35},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            project.timeline.clips.resize(1);
            project.timeline.clips[0].audio = {1, 1, false, false};
            project.timeline.clips[0].speed = c.clipSpeed;
            Clip music = soundClip(10.2, 0.2, 0.5, 0.5, musicRow);
            music.speed = c.soundSpeed;
            project.timeline.clips.push_back(music);
        });
        // The picture lasts 0.75 s at speed 2, 1.5 s at 1.
        const std::vector<float> left = CapturedSound::leftOf(playFromStart());
        ASSERT_GT(left.size(), static_cast<std::size_t>(0.72 * kSoundRate));
        // Heard from 0.2 s on, for as long as its speed makes it, at its own pitch.
        EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.02, 0.18), 0.003);
        EXPECT_NEAR(toneLevel(left, kSoundRate, 700, 0.23, c.soundEnd - 0.03), kToneLevel / 2, 0.006);
        EXPECT_LT(toneLevel(left, kSoundRate, 1400, 0.23, c.soundEnd - 0.03), 0.003);
        EXPECT_LT(toneLevel(left, kSoundRate, 700, c.soundEnd + 0.05, 0.7), 0.003);
        // The clip's own sound at its speed, at its pitch.
        EXPECT_GT(medianBlockToneLevel(std::vector<float>(left.begin(), left.begin() + kSoundRate / 2), kSoundRate, 440), 0.7 * kToneLevel);
    }
}

TEST_F(PreviewPacedSoundTest, KeepsPlayingAtSpeedTwoAndThroughARamp)
{
    struct SpeedCase {
        const char* name;
        std::function<void(Clip&)> set;
    };
    const SpeedCase cases[] = {
        {"speed 2", [](Clip& c) { c.speed = 2; }},
        // Spans of 1.5x over 0.5 … 1.25 s and 1.25x over 1.25 … 2 s of the movie.
        {"a ramp",
         [](Clip& c) {
             c.speedRamp.insert({ProjectTime{0.5}, 1.0, {}});
             c.speedRamp.insert({ProjectTime{1.25}, 2.0, {}});
             c.speedRamp.insert({ProjectTime{2.0}, 0.5, {}});
         }},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            Clip& first = project.timeline.clips[0];
            first.speed = 1;
            first.speedRamp = {};
            first.audio = {1, 1, false, false};
            c.set(first);
        });
        goToStart();
        ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(movie(), clip().audio); }));
        const std::size_t runsBefore = sound->heardRunsLeft().size();
        editor.setIsPlaying(true);
        // The test's clock stands still until the player's sound has started, however long a
        // loaded machine takes to start it: a sound server plays a stream from then on.
        ASSERT_TRUE(waitUntil([&] { return sound->sounding(); }));
        // The sound is heard a fiftieth of a second at a time, each step read by a tick of
        // the player, until playback stops at the clip's end.
        while (editor.isPlaying()) {
            ASSERT_TRUE(sound->hear(0.02));
            clock.now += 0.02;   // the same step for the clock, should the sound end first
            QSignalSpy ticks(preview->player(), &MediaPlayer::timeChanged);
            ASSERT_TRUE(waitUntil([&] { return !ticks.isEmpty() || !editor.isPlaying(); }));
        }
        const double pictureTime = clip().timelineDuration().seconds;
        EXPECT_NEAR(editor.playheadTime(), 10 + pictureTime, 1e-6);
        const std::vector<std::vector<float>> runs = sound->heardRunsLeft();
        double heard = 0;
        for (std::size_t i = runsBefore; i < runs.size(); ++i) {
            heard += static_cast<double>(runs[i].size()) / kSoundRate;
            // Sound all along, at its own pitch.
            if (runs[i].size() >= kSoundRate / 10) {
                EXPECT_GT(medianBlockToneLevel(runs[i], kSoundRate, 440), 0.7 * kToneLevel);
                EXPECT_GT(medianBlockToneLevel(runs[i], kSoundRate, 1000), 0.7 * kToneLevel);
            }
        }
        // As long as the picture played. Nothing queued before a change of pace is heard; the
        // new pace starts at the tick after the step that crossed its keyframe, so at most a
        // step's part of the sound is played at the old pace, whatever the machine's load.
        // One whole step off is allowed; the sum of fiftieths may round past it by a hair.
        EXPECT_NEAR(heard, pictureTime, 0.02 + 1e-9);
    }
}

// Ducking, a sound clip through its ramp and a sound file of two tracks: from the clip's
// start or from within, the preview plays the samples the export writes there.
TEST_F(PreviewSoundTest, FromAnyMomentThePreviewPlaysTheSamplesTheExportWrites)
{
    const Timeline& timeline = bundle->project().timeline;
    const std::int64_t musicRow = *timeline.firstTrackIndex(Timeline::TrackKind::music);
    const std::int64_t audioRow = *timeline.firstTrackIndex(Timeline::TrackKind::audio);
    change([&](Project& project) {
        project.timeline.clips.resize(1);
        project.timeline.clips[0].sourceVideoPath = "media/float.mov";
        project.timeline.clips[0].audio = {1, 1, true, false};   // the 440 Hz ducks under the microphone
        // Its first second at 0.8, at speed 1 then 2, dipping under the clip's microphone.
        Clip music = soundClip(10.2, 0, 1, 0.8, musicRow);
        music.sourceAudioPath = "media/tone700.wav";
        music.audio.ducking = true;
        music.speedRamp.insert({ProjectTime{0}, 1.0, {}});
        music.speedRamp.insert({ProjectTime{0.5}, 1.0, {}});
        music.speedRamp.insert({ProjectTime{1.0}, 3.0, {}});
        project.timeline.clips.push_back(music);
        Clip two = soundClip(10.4, 0, 2, 1, audioRow);
        two.sourceAudioPath = "media/two.mov";
        project.timeline.clips.push_back(two);
    });
    ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(*folder_ / "media" / "float.mov", clip().audio); }));
    // The file from 0: ten seconds of black and silence before the clip, and on over black
    // past the picture's end (11.5 s) to the two-track sound's (12.4 s).
    const std::vector<float> written = decodedAudio(exportMovie("mix.mov", true), 0);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(12.4 * kSoundRate));
    EXPECT_EQ(peakOf({written.begin(), written.begin() + 10 * kSoundRate}), 0.0f);
    // Both tracks of the two-track file, and the ramped sound ducked.
    EXPECT_NEAR(toneLevel(written, kSoundRate, 300, 10.5, 11.4), 0.1 * std::numbers::sqrt2 / 2, 0.005);
    EXPECT_NEAR(toneLevel(written, kSoundRate, 500, 10.5, 11.4), 0.1 * std::numbers::sqrt2 / 2, 0.005);
    EXPECT_NEAR(toneLevel(written, kSoundRate, 700, 10.3, 10.6), 0.8 * 0.25 * kToneLevel, 0.005);
    // From the clip's start, from within it, and from the black before it, where the
    // preview's sound runs on into the clip's as the file's does.
    for (const double from : {10.0, 10.7, 9.6, 11.8}) {
        SCOPED_TRACE(from);
        const std::vector<float> played = monoOf(playFrom(from));
        EXPECT_EQ(preview->loadedBlack().has_value(), from < 10 || from > 11.5);
        const auto offset = static_cast<std::size_t>(std::llround(from * kSoundRate));
        ASSERT_EQ(offset + played.size(), written.size());
        float largest = 0;
        for (std::size_t i = 0; i < played.size(); ++i)
            largest = std::max(largest, std::abs(played[i] - written[offset + i]));
        EXPECT_LT(largest, 1e-6f);
    }
}

// Music that runs on past the picture: the file goes on over black to the music's end, and
// so do the preview's playback and its End key, with the music heard there.
TEST_F(PreviewSoundTest, MusicPastThePicturePlaysOnOverBlack)
{
    const std::int64_t musicRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::music);
    change([&](Project& project) {
        project.timeline.clips.resize(1);
        project.timeline.clips[0].audio = {1, 1, false, false};
        project.timeline.clips.push_back(soundClip(11, 0, 1, 1, musicRow));   // to 12, the picture to 11.5
    });
    preview->shortcut(PreviewWidget::Shortcut::jumpToEnd)->trigger();
    EXPECT_NEAR(editor.playheadTime(), 12, 1e-6);
    ASSERT_TRUE(preview->loadedBlack());
    EXPECT_DOUBLE_EQ(preview->loadedBlack()->start, 11.5);
    EXPECT_DOUBLE_EQ(preview->loadedBlack()->end, 12);

    // From the clip: its run holds the music from 11 s on.
    const std::vector<float> fromClip = playFrom(10);
    EXPECT_NEAR(toneLevel(CapturedSound::leftOf(fromClip), kSoundRate, 700, 1.05, 1.45), kToneLevel, 0.005);
    // Played on past the picture into black, to the music's end.
    ASSERT_TRUE(waitUntil([&] { return preview->loadedBlack().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return !editor.isPlaying(); }));
    EXPECT_NEAR(editor.playheadTime(), 12, 1e-6);
    // From within the black: the music's last 0.3 s.
    const std::vector<float> left = CapturedSound::leftOf(playFrom(11.7));
    EXPECT_NEAR(static_cast<double>(left.size()), 0.3 * kSoundRate, 1);
    EXPECT_NEAR(toneLevel(left, kSoundRate, 700, 0.02, 0.28), kToneLevel, 0.005);
    EXPECT_LT(toneLevel(left, kSoundRate, 440, 0.02, 0.28), 0.003) << "the clip's own sound ended with it";

    for (const bool floatSound : {true, false}) {
        SCOPED_TRACE(floatSound ? "ProRes" : "H.264");
        const std::filesystem::path movie = exportMovie(floatSound ? "end.mov" : "end.mp4", floatSound);
        const std::optional<ProbedMovie> probed = probeMovie(movie);
        ASSERT_TRUE(probed);
        EXPECT_NEAR(probed->durationSeconds, 12, 1.0 / 30);
        const std::vector<float> sound = decodedAudio(movie, 0);
        if (floatSound)
            EXPECT_EQ(sound.size(), static_cast<std::size_t>(12 * kSoundRate));
        else   // AAC's last packet is whole
            EXPECT_NEAR(static_cast<double>(sound.size()), 12 * kSoundRate, 1024);
    }
}

namespace {

std::mutex duckLogLock;
std::vector<std::string> duckLog;

}   // namespace

// Ducking lowers the system audio under the microphone's speech and nowhere else: with no
// speech, no microphone track or an analysis that fails (one log line), the system audio
// plays at its set volume, in the preview and the export alike.
TEST_F(PreviewSoundTest, TheSystemAudioDucksOnlyUnderSpeech)
{
    // Recordings whose system audio is a 440 Hz tone at 0.25 and whose microphone speaks (1000 Hz
    // at 0.25) from 1.2 to 1.7 s, 0.7 s into the clip, which starts at 0.5; or is silent, or
    // is not there; and one whose speech the analysis cannot read.
    const auto record = [&](const std::string& name, const std::string& microphone, int seconds) {
        const std::string length = ":s=48000:d=" + std::to_string(seconds);
        std::vector<std::string> args{"-f", "lavfi", "-i", "color=black:s=64x36:r=30:d=" + std::to_string(seconds),
                                      "-f", "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*440*t)" + length};
        if (!microphone.empty())
            args.insert(args.end(), {"-f", "lavfi", "-i", "aevalsrc=" + microphone + length});
        args.insert(args.end(), {"-map", "0", "-map", "1"});
        if (!microphone.empty())
            args.insert(args.end(), {"-map", "2", "-metadata:s:a:1", "handler_name=Microphone"});
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le",
                                 "-metadata:s:a:0", "handler_name=System Audio", (*folder_ / "media" / name).string()});
        return runFfmpeg(args);
    };
    const std::string speech = "0.25*sin(2*PI*1000*t)*between(t\\,1.2\\,1.7)";
    ASSERT_TRUE(record("duck-speech.mov", speech, 2));
    ASSERT_TRUE(record("duck-silent.mov", "0", 2));
    ASSERT_TRUE(record("duck-nomic.mov", "", 2));
    ASSERT_TRUE(record("unanalysable.mov", speech, 2));
    // The export's mix as the Exporter makes it, with the same analysis as the preview's.
    const MixSourcesOf exportSources = [](const std::filesystem::path& recording, const AudioConfig& audio,
                                          const std::function<bool()>& isCancelled)
        -> Result<std::shared_ptr<const RecordingMixSources>, ExporterError> {
        Result<RecordingMixSources, ExporterError> made =
            prepareRecordingMix(recording, audio, isCancelled, std::nullopt, std::nullopt, speechUnlessUnanalysable());
        if (!made)
            return fail(made.error());
        return std::make_shared<const RecordingMixSources>(std::move(*made));
    };

    const auto systemLevel = [](const std::vector<float>& mono, double from, double to) {
        return toneLevel(mono, kSoundRate, 440, from, to);
    };
    change([&](Project& project) {
        project.timeline.clips[0].sourceVideoPath = "media/duck-nomic.mov";
        project.timeline.clips[0].audio = {1, 1, false, false};
    });
    const double asRecorded = systemLevel(CapturedSound::leftOf(exported()), 0.05, 1.45);
    ASSERT_GT(asRecorded, 0.1);

    struct LogCapture {
        LogCapture()
        {
            Log::setSink([](std::string_view line) {
                std::lock_guard guard(duckLogLock);
                if (line.find("speech analysis failed") != std::string_view::npos)
                    duckLog.emplace_back(line);
            });
        }
        ~LogCapture() { Log::setSink(nullptr); }
    } capture;
    struct DuckCase {
        const char* name;
        const char* file;
        bool speech;
        std::size_t logLines;   // one for the preview's mix, one for the export's
    };
    const DuckCase cases[] = {
        {"speech on the microphone", "duck-speech.mov", true, 0},
        {"a silent microphone", "duck-silent.mov", false, 0},
        {"no microphone track", "duck-nomic.mov", false, 0},
        {"the analysis fails", "unanalysable.mov", false, 2},
    };
    const AudioConfig audio{0.8, 1, true, false};
    const double setLevel = 0.8 * asRecorded;
    const auto dB = [](double ratio) { return 20 * std::log10(ratio); };
    for (const DuckCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard guard(duckLogLock);
            duckLog.clear();
        }
        change([&](Project& project) {
            project.timeline.clips[0].sourceVideoPath = std::string("media/") + c.file;
            project.timeline.clips[0].audio = audio;
        });
        ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(*folder_ / "media" / c.file, audio); }));
        const std::vector<float> played = monoOf(playFrom(10));
        const std::vector<float> written = monoOf(exported(exportSources));
        ASSERT_EQ(written.size(), static_cast<std::size_t>(1.5 * kSoundRate));
        ASSERT_EQ(played.size(), written.size());
        float largest = 0;
        for (std::size_t i = 0; i < written.size(); ++i)
            largest = std::max(largest, std::abs(played[i] - written[i]));
        EXPECT_LT(largest, 1e-5f) << "the preview plays what the export mixes";
        if (c.logLines == 0) {   // the analysis as it is: the file the Exporter writes holds the same
            const std::vector<float> file = fromTheClip(decodedAudio(exportMovie("duck.mov", true), 0));
            ASSERT_EQ(file.size(), written.size());
            for (std::size_t i = 0; i < written.size(); ++i)
                largest = std::max(largest, std::abs(file[i] - written[i]));
            EXPECT_LT(largest, 1e-5f) << "the exported file";
        }
        EXPECT_NEAR(dB(systemLevel(written, 0.05, 0.4) / setLevel), 0, 0.5) << "where nobody speaks";
        if (c.speech)
            EXPECT_NEAR(systemLevel(written, 0.85, 1.1) / setLevel, 0.25, 0.03) << "under the speech";
        else
            EXPECT_NEAR(dB(systemLevel(written, 0.05, 1.45) / setLevel), 0, 0.5) << "throughout";
        std::lock_guard guard(duckLogLock);
        EXPECT_EQ(duckLog.size(), c.logLines);
    }
}

// Full-scale sounds that overlap reach no further than -1 dBFS, heard or written; a tone
// at -6 dBFS comes out as it went in.
TEST_F(PreviewSoundTest, NothingPassesMinusOneDbfsAndQuieterSoundIsUntouched)
{
    const std::int64_t musicRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::music);
    const std::int64_t audioRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::audio);
    const auto fileSound = [&](const char* file, std::int64_t row) {
        Clip sound = soundClip(10, 0, 1.5, 1, row);
        sound.sourceAudioPath = std::string("media/") + file;
        return sound;
    };
    struct LevelCase {
        const char* name;
        std::function<void(Project&)> set;
        const char* unchanged;   // the file heard as it is; nullptr: limited
    };
    const LevelCase cases[] = {
        {"two full-scale sound clips",
         [&](Project& project) {
             project.timeline.tracks[0].muted = true;   // the clip's own sound
             project.timeline.clips.push_back(fileSound("full440.wav", musicRow));
             project.timeline.clips.push_back(fileSound("full554.wav", audioRow));
         },
         nullptr},
        {"a recording's full-scale system audio and microphone, on their own",
         [&](Project& project) {
             project.timeline.clips[0].sourceVideoPath = "media/loud.mov";
             project.timeline.clips[0].audio = AudioConfig::standard();
         },
         nullptr},
        {"a -6 dBFS tone",
         [&](Project& project) {
             project.timeline.tracks[0].muted = true;
             project.timeline.clips.push_back(fileSound("half440.wav", musicRow));
         },
         "half440.wav"},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            project.timeline.clips.resize(1);
            project.timeline.clips[0].sourceVideoPath = "media/index.mov";
            project.timeline.clips[0].audio = {1, 1, false, false};
            for (Timeline::Track& track : project.timeline.tracks)
                track.muted = false;
            c.set(project);
        });
        const std::filesystem::path recording = *folder_ / clip().sourceVideoPath;
        ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(recording, clip().audio); }));
        const std::vector<float> played = playFrom(10);
        ASSERT_EQ(played.size(), static_cast<std::size_t>(1.5 * kSoundRate) * 2);
        const std::vector<float> written = fromTheClip(decodedAudio(exportMovie("level.mov", true), 0));
        const std::vector<float> aac = fromTheClip(decodedAudio(exportMovie("level.mp4", false), 0), true);
        ASSERT_EQ(written.size(), played.size() / 2);
        ASSERT_FALSE(aac.empty());
        if (c.unchanged) {
            std::vector<float> source = decodedAudio(*folder_ / "media" / c.unchanged, 0);
            source.resize(written.size());
            EXPECT_EQ(monoOf(played), source);
            EXPECT_EQ(written, source);
            continue;
        }
        EXPECT_LE(peakOf(played), PeakLimiter::ceiling());
        EXPECT_GT(peakOf(played), 0.8f);
        EXPECT_LE(peakOf(written), PeakLimiter::ceiling());
        EXPECT_LE(peakOf(aac), PeakLimiter::ceiling());
    }
}
