#include "Capture/StreamOutput.h"

#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;
void captureLine(std::string_view line)
{
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(line);
}

nanoseconds now() { return steady_clock::now().time_since_epoch(); }

CaptureSample screen(nanoseconds at, int width = 64, int height = 48)
{
    CaptureSample sample;
    sample.presentationTime = at;
    sample.image = QImage(width, height, QImage::Format_RGB32);
    sample.image.fill(Qt::darkCyan);
    return sample;
}

// 20 ms of stereo audio whose every sample holds `marker`, so the order can be read back.
CaptureSample audio(SampleType type, float marker, nanoseconds at)
{
    CaptureSample sample;
    sample.type = type;
    sample.presentationTime = at;
    sample.audio.assign(960 * 2, marker);
    return sample;
}

std::unique_ptr<MovieWriter> writerFor(const std::filesystem::path& path, int audioTracks)
{
    auto writer = MovieWriter::create(path, MovieWriterSettings{64, 48, 60, audioTracks});
    EXPECT_TRUE(writer);
    EXPECT_TRUE((*writer)->startWriting());
    return std::move(*writer);
}

}   // namespace

// Early audio is held (60 at most) and written before any audio that arrives after the
// first frame, even while live audio races the first frame in from another thread.
TEST(StreamOutput, HeldAudioIsWrittenFirstAndNeverOutOfOrder)
{
    TempDir dir;
    const auto path = dir / "held.mov";
    auto writer = writerFor(path, 1);
    StreamOutput output(writer.get(), 0, std::nullopt);
    const nanoseconds origin = now() + 10ms;
    for (int k = 0; k <= 60; ++k)
        output.didOutputSample(audio(SampleType::audio, static_cast<float>(k) / 1000, origin + k * 20ms));

    std::atomic<bool> running{true};
    std::thread live([&] {
        // Stamped early so the writer keeps the track continuous instead of filling a gap.
        for (int k = 100; running; ++k) {
            output.didOutputSample(audio(SampleType::audio, static_cast<float>(k) / 1000, origin));
            std::this_thread::sleep_for(2ms);
        }
    });
    std::this_thread::sleep_for(5ms);
    for (int frame = 0; frame < 150; ++frame) {
        output.didOutputSample(screen(origin + frame * 16666667ns));
        std::this_thread::sleep_for(10ms);
    }
    running = false;
    live.join();
    output.finishWriting();
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(output.sessionOrigin(), origin);

    const std::vector<float> track = decodedAudio(path, 0);
    ASSERT_GT(track.size(), 60u * 960);
    for (int k = 0; k < 60; ++k)
        EXPECT_FLOAT_EQ(track[static_cast<std::size_t>(k) * 960 + 480], static_cast<float>(k) / 1000) << k;
    EXPECT_GE(track[60 * 960], 0.1f) << "the 61st early sample is lost; live audio follows";
    for (std::size_t i = 1; i < track.size(); ++i)
        ASSERT_GE(track[i], track[i - 1]) << "audio out of order at sample " << i;
}

TEST(StreamOutput, DropsInvalidSamplesSamplesAfterFinishAndAudioItDoesNotRecord)
{
    TempDir dir;
    auto writer = writerFor(dir / "drops.mov", 1);
    StreamOutput output(writer.get(), std::nullopt, 0);   // microphone only
    const nanoseconds origin = now();
    CaptureSample invalid = screen(origin - 5ms);
    invalid.valid = false;
    output.didOutputSample(std::move(invalid));
    EXPECT_EQ(output.sessionOrigin(), std::nullopt) << "an invalid sample starts nothing";
    output.didOutputSample(audio(SampleType::audio, 0.5f, origin + 1ms));     // not recorded: dropped
    output.didOutputSample(audio(SampleType::microphone, 0.25f, origin));
    output.didOutputSample(screen(origin));
    output.didOutputSample(screen(origin + 16ms));
    std::this_thread::sleep_for(50ms);
    output.finishWriting();
    output.didOutputSample(screen(origin + 33ms));
    output.didOutputSample(audio(SampleType::microphone, 0.75f, origin + 20ms));
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(writer->writtenVideoFrames(), 2u);
    const std::vector<float> mic = decodedAudio(dir / "drops.mov", 0);
    ASSERT_FALSE(mic.empty());
    for (float v : mic)
        ASSERT_FLOAT_EQ(v, 0.25f);
}

TEST(StreamOutput, LogsTheFirstSamplesAndAWriterThatIsNotWriting)
{
    TempDir dir;
    auto created = MovieWriter::create(dir / "idle.mov", MovieWriterSettings{64, 48, 60, 0});
    ASSERT_TRUE(created);
    StreamOutput output(created->get(), std::nullopt, std::nullopt);
    {
        std::lock_guard lock(g_linesMutex);
        g_lines.clear();
    }
    Log::setSink(&captureLine);
    output.didOutputSample(screen(now(), 3024, 1964));
    CaptureSample invalid = screen(now());
    invalid.valid = false;
    output.didOutputSample(std::move(invalid));
    Log::setSink(nullptr);
    std::lock_guard lock(g_linesMutex);
    const std::vector<std::string> expected = {
        "[CaptureEngine] Frame #1 type=0 valid=true pb=3024x1964 fmt=BGRA(1111970369)",
        "[CaptureEngine] Writer not in writing state: 0 error: none",
        "[CaptureEngine] Frame #2 type=0 valid=false",
    };
    EXPECT_EQ(g_lines, expected);
    EXPECT_EQ(output.sessionOrigin(), std::nullopt);
}
