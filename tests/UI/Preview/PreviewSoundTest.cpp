#include "Playback/PreviewSound.h"
#include "UI/Preview/PreviewWidget.h"

#include "Document/ProjectBundle.h"
#include "Document/ProjectSamples.h"
#include "Playback/ClipAudio.h"
#include "Live/WaitUntil.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/CapturedSound.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/ManualSeconds.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "UI/Editor/EditorState.h"
#include "UI/WidgetApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr int kSoundRate = CapturedSound::kRate;
// A tone of the generated media in either channel: 1/8, made stereo at -3 dB.
constexpr double kToneLevel = 0.125 * std::numbers::sqrt2 / 2;

// A preview of a project with one clip of the frame-index movie (440 Hz on its system-audio
// track, 1000 Hz on its microphone track, two seconds) at timeline 10 from source 0.5 to its
// end, and a one-second 700 Hz sound beside it, whose sound goes to a CapturedSound.
class PreviewSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureWidgetApplication();
        folder_ = new TempDir;
        std::filesystem::create_directories(*folder_ / "media");
        ASSERT_TRUE(makeFrameIndexMovie(*folder_ / "media" / "index.mov"));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=48000:duration=1", "-c:a", "aac",
                               (*folder_ / "media" / "tone700.m4a").string()}));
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
        preview->show();
        ASSERT_TRUE(preview->player());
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

    // What the export writes for the clip's own sound.
    std::vector<float> exported() const
    {
        const Clip& c = clip();
        Result<std::unique_ptr<ClipAudio>, ExporterError> audio = ClipAudio::open(
            {movie(), c.audio, true, constantSpeedPlan(c.sourceIn.seconds, c.sourceOut.seconds)}, [] { return false; });
        EXPECT_TRUE(audio && *audio);
        std::vector<float> samples;
        if (!audio || !*audio)
            return samples;
        for (auto chunk = (*audio)->next(); chunk && *chunk; chunk = (*audio)->next())
            samples.insert(samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
        return samples;
    }

    static Clip soundClip(double timelineStart, double sourceIn, double sourceOut, double volume, std::int64_t row)
    {
        Clip music = sampleClip("music", timelineStart, sourceIn, sourceOut, 1, row);
        music.sourceVideoPath.clear();
        music.sourceAudioPath = "media/tone700.m4a";
        music.audio.systemAudioVolume = volume;
        return music;
    }

    static TempDir* folder_;
    ManualSeconds clock;
    EditorState editor;
    std::shared_ptr<ProjectBundle> bundle;
    PreviewSoundMixes mixes;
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
    // Whatever the ducking and the volumes, the microphone track plays from one cleaned file.
    std::optional<std::filesystem::path> cleaned;
    for (const AudioConfig audio : {AudioConfig{1, 1, true, true}, AudioConfig{1, 1, false, true},
                                    AudioConfig{0.5, 1.5, false, true}}) {
        ASSERT_TRUE(waitUntil([&] { return mixes.isComplete(movie(), audio); }));
        const std::optional<std::vector<AudioMixTrack>> tracks = mixes.tracks(movie(), audio);
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), 2u);
        EXPECT_EQ(tracks->at(0).file, movie());
        EXPECT_NE(tracks->at(1).file, movie());
        if (!cleaned)
            cleaned = tracks->at(1).file;
        EXPECT_EQ(tracks->at(1).file, *cleaned);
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
            EXPECT_TRUE(left.empty());
            EXPECT_FALSE(preview->player()->isSounding());
            continue;
        }
        // Without the clip's own sound the mix ends with the sound clip's file, at 1.3 s.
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

// The preview plays the timeline with its gaps closed, as the export does: a sound clip
// that starts in a gap starts where the next clip starts, whether clips come before it or not.
TEST_F(PreviewSoundTest, ASoundClipInAGapStartsWhereTheNextClipStarts)
{
    const std::int64_t musicRow = *bundle->project().timeline.firstTrackIndex(Timeline::TrackKind::music);
    struct GapCase {
        const char* name;
        bool clipBefore;   // a clip at 0 … 1.5 s, then the gap up to the clip at 10
    };
    for (const GapCase& c : {GapCase{"before the first clip", false}, GapCase{"between two clips", true}}) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            project.timeline.clips.resize(1);
            project.timeline.clips[0].audio = {1, 1, false, false};
            if (c.clipBefore) {
                Clip earlier = project.timeline.clips[0];
                earlier.id = Uuid::random();
                earlier.timelineStart = ProjectTime{0};
                project.timeline.clips.push_back(earlier);
            }
            // Its 0.2 … 0.7 s at half its level, from timeline 5: inside the gap.
            project.timeline.clips.push_back(soundClip(5, 0.2, 0.7, 0.5, musicRow));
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
        // Heard from the clip's first moment for half a second, then no more.
        EXPECT_NEAR(toneLevel(left, kSoundRate, 700, 0.05, 0.45), kToneLevel / 2, 0.005);
        EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.55, 0.95), 0.003);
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
        double soundEnd;   // seconds into what is written: the sound's 0.2 … 0.7 s start at 0.5
    };
    const SpeedCase cases[] = {
        {"the clip at speed 2", 2, 1, 1.0},
        {"the sound at speed 2", 1, 2, 0.75},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](Project& project) {
            project.timeline.clips.resize(1);
            project.timeline.clips[0].audio = {1, 1, false, false};
            project.timeline.clips[0].speed = c.clipSpeed;
            Clip music = soundClip(10.5, 0.2, 0.7, 0.5, musicRow);
            music.speed = c.soundSpeed;
            project.timeline.clips.push_back(music);
        });
        const std::vector<float> left = CapturedSound::leftOf(playFromStart());
        ASSERT_GT(left.size(), static_cast<std::size_t>(0.95 * kSoundRate));
        // Heard from half a second on, for as long as its speed makes it, at its own pitch.
        EXPECT_LT(toneLevel(left, kSoundRate, 700, 0.05, 0.45), 0.003);
        EXPECT_NEAR(toneLevel(left, kSoundRate, 700, 0.53, c.soundEnd - 0.03), kToneLevel / 2, 0.006);
        EXPECT_LT(toneLevel(left, kSoundRate, 1400, 0.53, c.soundEnd - 0.03), 0.003);
        EXPECT_LT(toneLevel(left, kSoundRate, 700, c.soundEnd + 0.05, 0.95), 0.003);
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
        // As long as the picture played, to within the steps it was heard in.
        EXPECT_NEAR(heard, pictureTime, 0.05);
    }
}
