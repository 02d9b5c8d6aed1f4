#include "Export/AudioFeed.h"

#include "Platform/Media/MovieWriter.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kFeedRate = ClipAudio::kSampleRate;
// Only a broken feed makes a preparation wait this long: the tests release it themselves.
constexpr auto kFeedCeiling = 60s;

// An export's writer (not real time, no frame ever dropped) with one float audio track, so
// that what it stores is exactly what it was given.
std::unique_ptr<MovieWriter> feedWriter(const std::filesystem::path& path)
{
    MovieWriterSettings settings{64, 48, 60, 1};
    settings.realTime = false;
    settings.audioSampleRate = kFeedRate;
    settings.audioChannelCount = ClipAudio::kChannels;
    auto writer = MovieWriter::create(path, settings);
    EXPECT_TRUE(writer) << (writer ? "" : writer.error().message);
    if (!writer)
        return nullptr;
    EXPECT_TRUE((*writer)->startWriting());
    (*writer)->startSession(0ns);
    return std::move(*writer);
}

// A timeline of one clip: the first 4 s of `recording`, mixed with ducking and noise
// suppression on.
TimelineSoundRequest feedRequest(const std::filesystem::path& recording)
{
    Clip clip;
    clip.sourceVideoPath = recording.filename().string();
    clip.sourceOut = ProjectTime{4};
    clip.audio = AudioConfig{1.0, 1.0, true, true};
    TimelineSoundRequest request;
    request.videoClips = {clip};
    request.segmentSeconds = {4};
    request.includeAudio = true;
    request.resolveMedia = [folder = recording.parent_path()](const std::optional<std::string>& name) {
        return name ? std::optional(folder / *name) : std::nullopt;
    };
    return request;
}

// The sound as the export reads it, channels averaged.
std::vector<float> fedMono(const TimelineSoundRequest& request)
{
    auto audio = TimelineSound::open(request, 0, [] { return false; });
    EXPECT_TRUE(audio && *audio);
    std::vector<float> mono;
    while (audio && *audio) {
        auto block = (**audio).read(4096);
        EXPECT_TRUE(block);
        if (!block || !*block)
            break;
        const std::vector<float>& s = **block;
        for (std::size_t i = 0; i + 1 < s.size(); i += 2)
            mono.push_back((s[i] + s[i + 1]) / 2);
    }
    return mono;
}

QImage feedFrame()
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(qRgb(20, 140, 60));
    return image;
}

} // namespace

// The mix (the microphone cleaned, its speech found) is still being prepared while the first
// two seconds of video go to the writer: feeding returns at once, and once it is ready the
// movie's sound is the whole mix from its first sample, as if it had led the video.
TEST(AudioFeed, TheVideoGoesOnWhileTheMixIsPreparedAndTheSoundStillStartsAtZero)
{
    TempDir dir;
    const auto recording = dir / "recording.mov";
    ASSERT_TRUE(makeTwoTrackRecording(recording));
    const TimelineSoundRequest request = feedRequest(recording);
    const std::vector<float> expected = fedMono(request);
    ASSERT_GT(expected.size(), static_cast<std::size_t>(3 * kFeedRate));

    const auto movie = dir / "export.mov";
    auto writer = feedWriter(movie);
    ASSERT_TRUE(writer);
    std::promise<void> videoQueued;
    std::future<void> released = videoQueued.get_future();
    bool waitedInVain = false;
    {
        AudioFeed feed([&](const std::function<bool()>& abandoned) {
            waitedInVain = released.wait_for(kFeedCeiling) != std::future_status::ready;
            return TimelineSound::open(request, 0, abandoned);
        });
        for (int n = 0; n < 4 * 60; ++n) {
            const double at = n / 60.0;
            ASSERT_TRUE(writer->appendVideo(feedFrame(), std::chrono::nanoseconds(static_cast<std::int64_t>(at * 1e9))));
            auto fed = feed.feed(*writer, at + 0.5);
            ASSERT_TRUE(fed && *fed);
            if (n == 2 * 60)
                videoQueued.set_value();
        }
        auto fed = feed.finish(*writer);
        ASSERT_TRUE(fed && *fed);
    }
    EXPECT_FALSE(waitedInVain) << "feeding waited for the preparation";
    ASSERT_TRUE(writer->finishWriting());

    const std::vector<float> stored = decodedAudio(movie, 0);
    ASSERT_GE(stored.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_FLOAT_EQ(stored[i], expected[i]) << "sample " << i;
    EXPECT_EQ(writer->droppedAudioFrames(), 0u);
}

// What a preparation ends with reaches the export at its first feed after it, or at the
// finish: its error, or no audio at all (the track then silence).
TEST(AudioFeed, APreparationsErrorOrMissingAudioComesOutAtTheFeed)
{
    const struct {
        const char* name;
        bool failed;
    } cases[] = {{"an error", true}, {"no audio", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto writer = feedWriter(dir / "export.mov");
        ASSERT_TRUE(writer);
        AudioFeed feed([&](const std::function<bool()>&) -> AudioFeed::Prepared {
            if (c.failed)
                return fail(ExporterError::readerFailed("the microphone track is damaged"));
            return std::unique_ptr<TimelineSound>{};
        });
        ASSERT_TRUE(writer->appendVideo(feedFrame(), 0ns));
        auto fed = feed.finish(*writer);
        if (c.failed) {
            ASSERT_FALSE(fed);
            EXPECT_EQ(fed.error(), ExporterError::readerFailed("the microphone track is damaged"));
            writer->cancelWriting();
            continue;
        }
        ASSERT_TRUE(fed && *fed);
        ASSERT_TRUE(writer->finishWriting());
        const std::vector<float> stored = decodedAudio(dir / "export.mov", 0);
        ASSERT_FALSE(stored.empty());
        for (float sample : stored)
            ASSERT_EQ(sample, 0.0f);
    }
}

// An export that fails or is cancelled drops its feed unfinished: the preparation is told
// to stop, and dropping the feed waits for it, so nothing of it outlives the export.
TEST(AudioFeed, DroppedUnfinishedItStopsThePreparationAndWaitsForIt)
{
    std::promise<void> started;
    bool toldToStop = false;
    bool ended = false;
    {
        AudioFeed feed([&](const std::function<bool()>& abandoned) -> AudioFeed::Prepared {
            started.set_value();
            const auto deadline = std::chrono::steady_clock::now() + kFeedCeiling;
            while (!abandoned() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            toldToStop = abandoned();
            ended = true;
            return fail(ExporterError::cancelled());
        });
        started.get_future().wait();
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(toldToStop);
}
