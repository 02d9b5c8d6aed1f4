#include "Platform/Media/MediaPlayer.h"

#include "TestSupport/WaitUntil.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/CapturedSound.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/ManualSeconds.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <cstdlib>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kFrame = 1.0 / 30;

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureGuiApplication();
        movie_ = new TempDir;
        ASSERT_TRUE(makeFrameIndexMovie(*movie_ / "index.mov"));
    }
    static void TearDownTestSuite() { delete movie_; }
    static std::filesystem::path movie() { return *movie_ / "index.mov"; }

    // Loads the movie silently on the manual clock and waits for its first frame.
    void loadSilent()
    {
        ASSERT_TRUE(loadAndWait(player, movie()));
        ASSERT_TRUE(showsFrame(0.0, 0));
    }
    // Waits until the frame the player holds for `seconds` is frame `index`.
    bool showsFrame(double seconds, int index)
    {
        return waitUntil([&] {
            const std::optional<VideoFrame> frame = player.frameAt(seconds);
            return frame && frameIndexOf(frame->image) == index;
        }, std::chrono::seconds(20));
    }
    // Moves the clock and waits for the tick that reads it.
    double advance(double seconds)
    {
        clock.now += seconds;
        QSignalSpy ticks(&player, &MediaPlayer::timeChanged);
        EXPECT_TRUE(ticks.wait(5000));
        return ticks.isEmpty() ? -1 : ticks.last().at(0).toDouble();
    }

    static TempDir* movie_;
    ManualSeconds clock;
    MediaPlayer player{{false, clock.clock()}};
};

TempDir* MediaPlayerTest::movie_ = nullptr;

}  // namespace

TEST_F(MediaPlayerTest, LoadsPausedAtTheStartWithTheFirstFrame)
{
    loadSilent();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_NEAR(player.duration(), 2.0, 0.05);
    clock.now += 5;   // paused: the clock does not move the time
    EXPECT_EQ(player.currentTime(), 0);
}

TEST_F(MediaPlayerTest, AMovieThatCannotBeOpenedLeavesThePlayerEmpty)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.mov").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.mov");
    struct Case {
        const char* name;
        std::filesystem::path movie;
        std::string message;
    };
    const Case cases[] = {
        {"missing", dir / "missing.mov", "Could not open: No such file or directory"},
        {"a FIFO, which no one writes", dir / "fifo.mov", "Not a regular file"},
        {"a folder", dir / "folder.mov", "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(loadAndWait(player, c.movie));
        EXPECT_FALSE(player.isLoaded());
        EXPECT_FALSE(player.isLoading());
        ASSERT_TRUE(player.loadError());
        EXPECT_EQ(player.loadError()->description(), c.movie.string() + ": " + c.message);
        EXPECT_FALSE(player.frameAt(0));
        EXPECT_EQ(player.duration(), 0);
    }
    // A link to a movie is that movie.
    std::filesystem::create_symlink(movie(), dir / "link.mov");
    ASSERT_TRUE(loadAndWait(player, dir / "link.mov"));
    EXPECT_FALSE(player.loadError());
    EXPECT_NEAR(player.duration(), 2.0, 0.05);
    EXPECT_TRUE(showsFrame(0.0, 0));
}

// The movie opens on a worker: load() returns while the open is held, the player takes the
// time and range set meanwhile, and a load replaced before its open ended hands nothing over.
TEST_F(MediaPlayerTest, OpensOnAWorkerAndKeepsWhatWasSetMeanwhile)
{
    struct Seam {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::mutex lock;
        std::vector<std::pair<std::filesystem::path, std::thread::id>> opens;
    };
    const auto seam = std::make_shared<Seam>();
    MediaPlayer held({.sound = false, .clock = clock.clock(), .open = [seam](const std::filesystem::path& path) {
        {
            std::lock_guard guard(seam->lock);
            seam->opens.emplace_back(path, std::this_thread::get_id());
        }
        seam->released.wait();
        return MediaReader::open(path);
    }});
    QSignalSpy finished(&held, &MediaPlayer::loadFinished);
    TempDir dir;
    std::filesystem::create_symlink(movie(), dir / "first.mov");
    held.load(dir / "first.mov");
    held.load(movie());   // replaces the first before it has opened
    EXPECT_TRUE(held.isLoading());
    EXPECT_FALSE(held.isLoaded());
    held.setRange(0.5, 1.5);
    held.seek(1.0, SeekTolerance::exact);
    EXPECT_EQ(held.currentTime(), 1.0);
    EXPECT_FALSE(held.frameAt(1.0));
    seam->release.set_value();

    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_FALSE(held.isLoading());
    EXPECT_TRUE(held.isLoaded());
    {
        std::lock_guard guard(seam->lock);
        ASSERT_EQ(seam->opens.size(), 2u);
        for (const auto& [path, thread] : seam->opens) {
            SCOPED_TRACE(path.string());
            EXPECT_NE(thread, std::this_thread::get_id()) << "opened on the main thread";
        }
    }
    EXPECT_NEAR(held.duration(), 2.0, 0.05);
    EXPECT_EQ(held.currentTime(), 1.0);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<VideoFrame> frame = held.frameAt(1.0);
        return frame && frameIndexOf(frame->image) == 30;
    }, std::chrono::seconds(20)));
    // The range set while opening holds: playback stops at its end.
    QSignalSpy ended(&held, &MediaPlayer::reachedEnd);
    held.play(1);
    clock.now += 5;
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(held.currentTime(), 1.5);
    EXPECT_EQ(finished.count(), 1) << "the replaced load handed nothing over";
}

TEST_F(MediaPlayerTest, TheTimeRunsOnTheClockTimesTheRateWithTheFramesOfThatTime)
{
    struct RateCase {
        const char* name;
        double from;
        double rate;
        double clockStep;
        double expected;
    };
    const RateCase cases[] = {
        {"rate 1", 0.0, 1, 0.5, 0.5},
        {"rate 2", 0.2, 2, 0.25, 0.7},
        {"rate 8 passes frames over", 0.0, 8, 0.125, 1.0},
        {"rate -1 from the GOP cache", 1.5, -1, 0.5, 1.0},
        {"rate -4", 1.9, -4, 0.25, 0.9},
    };
    loadSilent();
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        player.seek(c.from, SeekTolerance::exact);
        player.play(c.rate);
        EXPECT_NEAR(advance(c.clockStep), c.expected, 1e-9);
        player.pause();
        EXPECT_NEAR(player.currentTime(), c.expected, 1e-9);
        EXPECT_TRUE(showsFrame(c.expected + 1e-6, static_cast<int>(std::floor(c.expected * 30 + 1e-6))));
    }
}

// Playing forward, frames are decoded and converted on threads of their own, ahead of the
// time: at whatever pace the time moves, each frame is held at its own time, at the size
// asked for, none passed over.
TEST_F(MediaPlayerTest, PlayingForwardHoldsEveryFrameInTurn)
{
    loadSilent();
    player.setFrameSize(QSize(32, 18));
    ASSERT_TRUE(waitUntil([&] { return player.frameAt(0)->image.size() == QSize(32, 18); }, std::chrono::seconds(20)));
    player.play(1);
    for (int frame = 1; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        const double at = advance(kFrame);
        ASSERT_NEAR(at, frame * kFrame, 1e-9);
        ASSERT_TRUE(showsFrame(at + 1e-6, frame));
        EXPECT_EQ(player.frameAt(at + 1e-6)->image.size(), QSize(32, 18));
    }
}

// Played from a pause with a lead of frames, the time stays where play began until that many
// frames ahead are held, or, for a movie that decodes too slowly, a quarter second of the
// clock has passed; then the clock runs from there. A lead of 60 is more than the player
// ever decodes ahead: only the wait's end starts it.
TEST_F(MediaPlayerTest, PlayFromAPauseHoldsTheTimeUntilItsLeadOfFramesIsHeldOrTheWaitEnds)
{
    MediaPlayer led({.sound = false, .clock = clock.clock(), .playLead = 60});
    ASSERT_TRUE(loadAndWait(led, movie()));
    const auto tickAfter = [&](double seconds) {
        clock.now += seconds;
        QSignalSpy ticks(&led, &MediaPlayer::timeChanged);
        EXPECT_TRUE(ticks.wait(5000));
        return ticks.isEmpty() ? -1 : ticks.last().at(0).toDouble();
    };
    for (const double from : {0.5, 1.0}) {
        SCOPED_TRACE(from);
        led.seek(from, SeekTolerance::exact);
        led.play(1);
        EXPECT_TRUE(led.isPlaying());
        EXPECT_EQ(tickAfter(MediaPlayer::kLeadWait / 2), from);
        EXPECT_EQ(led.currentTime(), from);
        // A new rate while waiting waits on, within the same quarter second.
        led.play(2);
        EXPECT_EQ(tickAfter(MediaPlayer::kLeadWait / 2), from);   // the wait is over: it starts here
        EXPECT_NEAR(tickAfter(0.125), from + 0.25, 1e-9);
        led.pause();
    }
    // The lead held: play starts the clock at once, as a player without a lead does.
    MediaPlayer quick({.sound = false, .clock = clock.clock(), .playLead = 2});
    ASSERT_TRUE(loadAndWait(quick, movie()));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<double> next = quick.nextFrameTime(0);
        return next && quick.nextFrameTime(*next);
    }, std::chrono::seconds(20)));
    quick.play(1);
    clock.now += 0.125;
    EXPECT_EQ(quick.currentTime(), 0.125);
}

TEST_F(MediaPlayerTest, PlaybackStopsAtTheEndsOfTheRange)
{
    loadSilent();
    player.setRange(0.5, 1.0);
    EXPECT_EQ(player.currentTime(), 0.5);   // moved into the range
    QSignalSpy ended(&player, &MediaPlayer::reachedEnd);
    for (const double rate : {1.0, -2.0}) {
        SCOPED_TRACE(rate);
        player.play(rate);
        clock.now += 10;
        ASSERT_TRUE(ended.wait(5000));
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.currentTime(), rate > 0 ? 1.0 : 0.5);
    }
}

// A blank stretch has no movie: loaded at once, no frames, its time on the clock within its
// range, ending as a movie's does.
TEST_F(MediaPlayerTest, ABlankStretchRunsOnTheClockWithoutFrames)
{
    player.loadBlank(3);
    EXPECT_TRUE(player.isLoaded());
    EXPECT_FALSE(player.isLoading());
    EXPECT_DOUBLE_EQ(player.duration(), 3);
    player.setRange(1, 2);
    EXPECT_EQ(player.currentTime(), 1);
    player.play(2);
    EXPECT_NEAR(advance(0.25), 1.5, 1e-9);
    EXPECT_FALSE(player.frameAt(1.5));
    QSignalSpy ended(&player, &MediaPlayer::reachedEnd);
    clock.now += 1;
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(player.currentTime(), 2);
    player.stepFrames(1);
    EXPECT_EQ(player.currentTime(), 2) << "no frame to step to";
    player.unload();
    EXPECT_FALSE(player.isLoaded());
}

TEST_F(MediaPlayerTest, SeeksAndFrameStepsLandOnFrames)
{
    loadSilent();
    player.seek(1.0, SeekTolerance::exact);
    EXPECT_EQ(player.currentTime(), 1.0);
    ASSERT_TRUE(showsFrame(1.0 + 1e-6, 30));
    struct StepCase {
        int count;
        int frame;
    };
    const StepCase steps[] = {{1, 31}, {3, 34}, {-2, 32}, {-1, 31}};
    for (const StepCase& step : steps) {
        SCOPED_TRACE(step.count);
        QSignalSpy landed(&player, &MediaPlayer::timeChanged);
        player.stepFrames(step.count);
        ASSERT_TRUE(landed.wait(5000));
        EXPECT_NEAR(landed.last().at(0).toDouble(), step.frame * kFrame, 1e-3);
        EXPECT_NEAR(player.currentTime(), step.frame * kFrame, 1e-3);
        EXPECT_TRUE(showsFrame(player.currentTime(), step.frame));
    }
    // A step while playing pauses first.
    player.play(1);
    QSignalSpy landed(&player, &MediaPlayer::timeChanged);
    player.stepFrames(1);
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(landed.wait(5000));
    EXPECT_NEAR(landed.last().at(0).toDouble(), 32 * kFrame, 1e-3);
}

TEST_F(MediaPlayerTest, AStepRightAfterASeekStartsWhereTheSeekLands)
{
    // Asked for together, before the decoding thread has seen the seek: the step must not
    // start from the frames held at the old time.
    loadSilent();
    struct SeekStepCase {
        double seek;
        int count;
        int frame;
    };
    const SeekStepCase cases[] = {{1.5, 1, 46}, {0.5, -1, 14}, {1.9, 2, 59}, {1.0, 3, 33}, {0.0, 1, 1}};
    for (const SeekStepCase& c : cases) {
        SCOPED_TRACE(c.seek);
        QSignalSpy landed(&player, &MediaPlayer::timeChanged);
        player.seek(c.seek, SeekTolerance::exact);
        player.stepFrames(c.count);
        ASSERT_TRUE(landed.wait(5000));
        EXPECT_NEAR(landed.last().at(0).toDouble(), c.frame * kFrame, 1e-3);
        EXPECT_TRUE(showsFrame(player.currentTime(), c.frame));
    }
}

TEST_F(MediaPlayerTest, PicturesComeAtTheFrameSizeAskedForTheHeldOnesToo)
{
    loadSilent();
    player.seek(1.0, SeekTolerance::exact);
    ASSERT_TRUE(showsFrame(1.0, 30));
    const auto heldSize = [&](double seconds) {
        const std::optional<VideoFrame> frame = player.frameAt(seconds);
        return frame ? frame->image.size() : QSize();
    };
    EXPECT_EQ(heldSize(1.0), QSize(64, 36));

    // The frame on screen is converted again, still the same frame.
    QSignalSpy arrived(&player, &MediaPlayer::frameArrived);
    player.setFrameSize(QSize(32, 18));
    EXPECT_EQ(player.frameSize(), QSize(32, 18));
    ASSERT_TRUE(waitUntil([&] { return heldSize(1.0) == QSize(32, 18); }, std::chrono::seconds(20)));
    EXPECT_EQ(frameIndexOf(player.frameAt(1.0)->image), 30);
    EXPECT_FALSE(arrived.isEmpty());

    // Frames decoded from now on come at that size, playing or stepping.
    player.play(1);
    EXPECT_NEAR(advance(0.5), 1.5, 1e-9);
    player.pause();
    ASSERT_TRUE(showsFrame(1.5, 45));
    EXPECT_EQ(heldSize(1.5), QSize(32, 18));
    QSignalSpy stepped(&player, &MediaPlayer::timeChanged);
    player.stepFrames(1);
    ASSERT_TRUE(stepped.wait(5000));
    ASSERT_TRUE(showsFrame(stepped.last().at(0).toDouble(), 46));
    EXPECT_EQ(heldSize(stepped.last().at(0).toDouble()), QSize(32, 18));

    // Back to the movie's own size; a player loaded later starts at the size asked for.
    player.setFrameSize(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return heldSize(player.currentTime()) == QSize(64, 36); }, std::chrono::seconds(20)));
    MediaPlayer small({false, clock.clock()});
    small.setFrameSize(QSize(16, 9));
    ASSERT_TRUE(loadAndWait(small, movie()));
    ASSERT_TRUE(waitUntil([&] { return small.frameAt(0).has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(small.frameAt(0)->image.size(), QSize(16, 9));
}

TEST_F(MediaPlayerTest, WithoutASoundServerItPlaysSilentOnTheClock)
{
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/velnor/native", 1);
    MediaPlayer withSound({true, clock.clock()});
    ASSERT_TRUE(loadAndWait(withSound, movie()));
    withSound.play(1);
    EXPECT_FALSE(withSound.isSounding());
    clock.now += 0.75;
    QSignalSpy ticks(&withSound, &MediaPlayer::timeChanged);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_NEAR(ticks.last().at(0).toDouble(), 0.75, 1e-9);
    if (previous)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

// What a player writes to its sound output, captured: the movie's two tones (440 Hz on
// audio track 0, 1000 Hz on track 1, each at 1/8) from the generated movie.
class MediaPlayerSound : public ::testing::Test {
protected:
    static constexpr int kRate = CapturedSound::kRate;
    // A tone of the movie in either channel: 1/8, made stereo at -3 dB.
    static constexpr double kTone = 0.125 * std::numbers::sqrt2 / 2;

    static void SetUpTestSuite()
    {
        ensureGuiApplication();
        folder_ = new TempDir;
        ASSERT_TRUE(makeFrameIndexMovie(*folder_ / "index.mov"));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=700:sample_rate=48000:duration=0.5", "-c:a", "aac",
                               (*folder_ / "tone700.m4a").string()}));
    }
    static void TearDownTestSuite() { delete folder_; }
    static std::filesystem::path movie() { return *folder_ / "index.mov"; }

    // Plays from `from` at `rate` and returns the left channel of all it wrote.
    std::vector<float> playedOut(double from, double rate)
    {
        player.pause();
        player.seek(from, SeekTolerance::exact);
        player.play(rate);
        EXPECT_TRUE(player.isSounding());
        EXPECT_TRUE(sound.waitForPlayedOut());
        return sound.lastRunLeft();
    }

    static TempDir* folder_;
    ManualSeconds clock;
    CapturedSound sound;
    MediaPlayer player{{true, clock.clock(), sound.opener()}};
};

TempDir* MediaPlayerSound::folder_ = nullptr;

TEST_F(MediaPlayerSound, WritesTheMixOfEveryAudioTrackFromTheTimeItStarts)
{
    ASSERT_TRUE(loadAndWait(player, movie()));
    const std::vector<float> written = [&] {
        player.seek(0.5, SeekTolerance::exact);
        player.play(1);
        EXPECT_TRUE(sound.waitForPlayedOut());
        return sound.lastRun();
    }();
    // Sample for sample the movie's tracks mixed from 0.5 s: nothing lost or doubled
    // between the chunks the output asked for.
    Result<std::vector<AudioMixTrack>, MediaError> tracks = everyAudioTrack(movie());
    ASSERT_TRUE(tracks);
    Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer = AudioTrackMixer::open(*tracks, {kRate, 2}, 0.5);
    ASSERT_TRUE(mixer);
    std::vector<float> expected;
    for (auto chunk = (*mixer)->read(); chunk && *chunk; chunk = (*mixer)->read())
        expected.insert(expected.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(written, expected);
    const std::vector<float> left = CapturedSound::leftOf(written);
    EXPECT_NEAR(toneLevel(left, kRate, 440, 0.1, 1.4), kTone, 0.005);
    EXPECT_NEAR(toneLevel(left, kRate, 1000, 0.1, 1.4), kTone, 0.005);
    // Once all of it was heard, the clock plays on from its end.
    QSignalSpy ended(&player, &MediaPlayer::reachedEnd);
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_FALSE(player.isSounding());
    EXPECT_DOUBLE_EQ(player.currentTime(), 2.0);
}

TEST_F(MediaPlayerSound, PlaysTheTracksGivenWithTheirGainsAndPlaces)
{
    ASSERT_TRUE(loadAndWait(player, movie()));
    // The system track at half its level, the other track out, and a 700 Hz sound of
    // 0.5 s laid under the movie from 1 s on at twice its level.
    player.setSoundTracks(std::vector<AudioMixTrack>{
        {movie(), 0, [](double) { return 0.5f; }},
        {*folder_ / "tone700.m4a", 0, [](double) { return 2.0f; }, 1.0},
    });
    const std::vector<float> left = playedOut(0, 1);
    EXPECT_NEAR(toneLevel(left, kRate, 440, 0.1, 1.9), kTone / 2, 0.003);
    EXPECT_LT(toneLevel(left, kRate, 1000, 0.1, 1.9), 0.002);
    EXPECT_LT(toneLevel(left, kRate, 700, 0.1, 0.95), 0.002);
    EXPECT_NEAR(toneLevel(left, kRate, 700, 1.05, 1.45), 2 * kTone, 0.01);
    EXPECT_LT(toneLevel(left, kRate, 700, 1.55, 1.9), 0.002);

    // An empty list is silence; nothing again is the movie's own tracks.
    player.pause();
    player.setSoundTracks(std::vector<AudioMixTrack>{});
    player.play(1);
    EXPECT_FALSE(player.isSounding());
    player.pause();
    player.setSoundTracks(std::nullopt);
    EXPECT_NEAR(toneLevel(playedOut(0, 1), kRate, 1000, 0.1, 1.9), kTone, 0.005);
}

TEST_F(MediaPlayerSound, LaidSoundKeepsItsOwnClocksPace)
{
    ASSERT_TRUE(loadAndWait(player, movie()));
    // A clock on which the movie runs twice as fast: its 0.5 s 700 Hz sound, placed at
    // 0.25 s of that clock, is heard there at its own pace and pitch while the movie's
    // two seconds play in one.
    LaidSound laid{{{*folder_ / "tone700.m4a", 0, [](double) { return 1.0f; }, 0.25}},
                   [](double movieSeconds) { return movieSeconds / 2; },
                   [](double) { return 2.0; }};
    player.setSoundTracks(std::vector<AudioMixTrack>{{movie(), 0, {}}}, {laid});
    const std::vector<float> left = playedOut(0, 2);
    EXPECT_NEAR(static_cast<double>(left.size()) / kRate, 1.0, 0.03);
    EXPECT_LT(toneLevel(left, kRate, 700, 0.02, 0.22), 0.003);
    EXPECT_NEAR(toneLevel(left, kRate, 700, 0.3, 0.7), kTone, 0.005);
    EXPECT_LT(toneLevel(left, kRate, 1400, 0.3, 0.7), 0.003);
    EXPECT_LT(toneLevel(left, kRate, 700, 0.8, 0.95), 0.003);
    EXPECT_GT(medianBlockToneLevel(left, kRate, 440), 0.7 * kTone);
}

// Over a blank stretch only the laid sound is heard, where its clock puts it, and the time
// ends where the stretch does.
TEST_F(MediaPlayerSound, ABlankStretchPlaysItsLaidSound)
{
    player.loadBlank(2);
    player.setRange(0.5, 2);
    LaidSound laid{{{*folder_ / "tone700.m4a", 0, [](double) { return 1.0f; }, 1.0}},
                   [](double seconds) { return seconds; }, [](double) { return 1.0; }};
    player.setSoundTracks(std::vector<AudioMixTrack>{}, {laid});
    QSignalSpy ended(&player, &MediaPlayer::reachedEnd);
    const std::vector<float> left = playedOut(0.5, 1);
    EXPECT_NEAR(static_cast<double>(left.size()) / kRate, 1.0, 0.03);
    EXPECT_LT(toneLevel(left, kRate, 700, 0.05, 0.45), 0.002);
    EXPECT_NEAR(toneLevel(left, kRate, 700, 0.55, 0.95), kTone, 0.005);
    // Once the sound has ended the clock runs the rest.
    ASSERT_TRUE(waitUntil([&] { return !player.isSounding(); }));
    clock.now += 1;
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_DOUBLE_EQ(player.currentTime(), 2.0);
}

TEST_F(MediaPlayerSound, OtherRatesChangeTheTempoAndKeepThePitch)
{
    ASSERT_TRUE(loadAndWait(player, movie()));
    for (const double rate : {2.0, 0.5, 4.0}) {
        SCOPED_TRACE(rate);
        const std::vector<float> left = playedOut(0, rate);
        // As long as the picture takes for the movie's two seconds, give or take the
        // filter's few milliseconds at the ends.
        EXPECT_NEAR(static_cast<double>(left.size()) / kRate, 2.0 / rate, 0.03);
        EXPECT_GT(medianBlockToneLevel(left, kRate, 440), 0.7 * kTone);
        EXPECT_GT(medianBlockToneLevel(left, kRate, 1000), 0.7 * kTone);
        EXPECT_LT(medianBlockToneLevel(left, kRate, 440 * rate), 0.02);
        // The time follows the samples heard, times the rate: all of them reach the end.
        ASSERT_TRUE(waitUntil([&] { return !player.isSounding(); }));
        EXPECT_NEAR(player.currentTime(), 2.0, 0.03 * rate);
    }
}

// Played and given its tracks while the movie still opens on its worker: nothing sounds
// until the open is done, then the tracks given meanwhile go to the sound output.
TEST_F(MediaPlayerSound, SoundStartsOnceTheOpenFinishes)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    MediaPlayer held({.sound = true, .clock = clock.clock(), .soundOutput = sound.opener(),
                      .open = [released](const std::filesystem::path& path) {
                          released.wait();
                          return MediaReader::open(path);
                      }});
    QSignalSpy finished(&held, &MediaPlayer::loadFinished);
    held.load(movie());
    held.setSoundTracks(std::vector<AudioMixTrack>{{movie(), 0, [](double) { return 0.5f; }}});
    held.play(1);
    EXPECT_TRUE(held.isLoading());
    EXPECT_FALSE(held.isSounding());
    release.set_value();

    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(finished.first().at(0).toBool());
    EXPECT_TRUE(held.isSounding());
    ASSERT_TRUE(sound.waitForPlayedOut());
    const std::vector<float> left = sound.lastRunLeft();
    EXPECT_NEAR(static_cast<double>(left.size()) / kRate, 2.0, 0.03);
    EXPECT_NEAR(toneLevel(left, kRate, 440, 0.1, 1.9), kTone / 2, 0.003);
    EXPECT_LT(toneLevel(left, kRate, 1000, 0.1, 1.9), 0.002);
}

// With a lead of frames, play from a pause writes no sound until the picture's clock
// starts; then the sound starts from the very time the picture was held at. The lead comes
// in with the clock standing still, or (60: more than the player ever decodes ahead) the
// wait ends.
TEST_F(MediaPlayerSound, WithALeadOfFramesSoundAndPictureStartTogether)
{
    Result<std::vector<AudioMixTrack>, MediaError> tracks = everyAudioTrack(movie());
    ASSERT_TRUE(tracks);
    Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer = AudioTrackMixer::open(*tracks, {kRate, 2}, 0.5);
    ASSERT_TRUE(mixer);
    std::vector<float> expected;
    for (auto chunk = (*mixer)->read(); chunk && *chunk && expected.size() < kRate / 10 * 2; chunk = (*mixer)->read())
        expected.insert(expected.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
    expected.resize(kRate / 10 * 2);

    const struct {
        const char* name;
        int lead;
    } cases[] = {{"the lead decoded", 6}, {"the wait ends", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Paced: nothing counts as heard until the test says, so the time stays put.
        CapturedSound paced(CapturedSound::Mode::paced);
        MediaPlayer led({.sound = true, .clock = clock.clock(), .soundOutput = paced.opener(), .playLead = c.lead});
        ASSERT_TRUE(loadAndWait(led, movie()));
        led.seek(0.5, SeekTolerance::exact);
        led.play(1);
        if (c.lead > 6) {
            QSignalSpy ticks(&led, &MediaPlayer::timeChanged);
            ASSERT_TRUE(ticks.wait(5000));
            EXPECT_FALSE(led.isSounding());
            EXPECT_FALSE(paced.sounding());
            EXPECT_EQ(led.currentTime(), 0.5);
            clock.now += MediaPlayer::kLeadWait;
        }
        ASSERT_TRUE(waitUntil([&] { return led.isSounding(); }));
        EXPECT_EQ(led.currentTime(), 0.5);
        if (c.lead == 6) {
            int ahead = 0;
            for (std::optional<double> next = led.nextFrameTime(0.5); next; next = led.nextFrameTime(*next))
                ++ahead;
            EXPECT_GE(ahead, 6);
        }
        ASSERT_TRUE(waitUntil([&] { return paced.sounding(); }));
        ASSERT_TRUE(paced.hear(0.1));
        std::vector<float> written = paced.lastRun();
        ASSERT_GE(written.size(), expected.size());
        written.resize(expected.size());
        EXPECT_EQ(written, expected);
        EXPECT_NEAR(led.currentTime(), 0.6, 1e-3);
    }
}

TEST_F(MediaPlayerSound, BackwardMutedOrSilentPlayersWriteNothing)
{
    ASSERT_TRUE(loadAndWait(player, movie()));
    player.seek(1, SeekTolerance::exact);
    player.play(-1);
    EXPECT_FALSE(player.isSounding());
    player.play(1);
    EXPECT_TRUE(player.isSounding());
    player.setMuted(true);
    EXPECT_FALSE(player.isSounding());

    MediaPlayer camera({false, clock.clock(), sound.opener()});
    ASSERT_TRUE(loadAndWait(camera, movie()));
    camera.play(1);
    EXPECT_FALSE(camera.isSounding());
}

// The one check through the sound server: the mix reaches a null sink of its own. It waits
// for the player to say all of its sound was heard, then for the quiet after it, and looks
// at the tones block by block, never at how long anything took.
TEST(MediaPlayerSoundServer, ThePlayedMixReachesTheSoundServer)
{
    ensureGuiApplication();
    TempDir dir;
    ASSERT_TRUE(makeFrameIndexMovie(dir / "index.mov"));
    PrivateSink sink("velnor_media_player_" + std::to_string(getpid()));
    ASSERT_TRUE(sink.loaded());
    setenv("PULSE_SINK", sink.name().c_str(), 1);
    MediaPlayer player;
    ASSERT_TRUE(loadAndWait(player, dir / "index.mov"));
    constexpr int kRate = 48000;
    bool playedOut = false;
    const std::vector<float> heard = recordWhile(
        sink.monitor(), kRate,
        [&](const WaitUntilHeard&) {
            player.play(1);
            EXPECT_TRUE(player.isSounding());
            playedOut = waitUntil([&] { return !player.isSounding(); }, std::chrono::minutes(1));
        },
        soundThenQuiet(kRate));
    unsetenv("PULSE_SINK");
    ASSERT_TRUE(playedOut);
    EXPECT_GT(medianBlockToneLevel(heard, kRate, 440), 0.05);
    EXPECT_GT(medianBlockToneLevel(heard, kRate, 1000), 0.05);
    EXPECT_LT(medianBlockToneLevel(heard, kRate, 700), 0.02);
}
