#include "Capture/StreamOutput.h"

#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The marker of each 960-frame run of a decoded track, or -1 for a run that is not one
// value throughout.
std::vector<float> runMarkers(const std::vector<float>& track)
{
    std::vector<float> markers;
    for (std::size_t at = 0; at + 960 <= track.size(); at += 960) {
        const bool even = std::all_of(track.begin() + at, track.begin() + at + 960, [&](float v) { return v == track[at]; });
        markers.push_back(even ? track[at] : -1);
    }
    return markers;
}

// Early audio is held (the newest 60) and written before any audio that arrives after
// the first frame, even while live audio races the first frame in from another thread.
// Every early sample that is not held is counted; the track runs from the first frame to
// the last, silent where no audio was.
TEST(StreamOutput, HeldAudioIsWrittenFirstAndNeverOutOfOrder)
{
    TempDir dir;
    const auto path = dir / "held.mov";
    auto writer = writerFor(path, 1);
    StreamOutput output(writer.get(), 0, std::nullopt);
    // Stamped after the origin, as audio that arrives while the first frame is on its way.
    const nanoseconds origin = now() + 10ms;
    for (int k = 0; k <= 60; ++k)
        output.didOutputSample(audio(SampleType::audio, static_cast<float>(k + 1) / 1000, origin + k * 20ms));
    EXPECT_EQ(output.droppedSystemAudioSamples(), 1u) << "the 61st early sample pushes out the oldest";

    constexpr int kLive = 60;
    std::thread live([&] {
        for (int j = 0; j < kLive; ++j)
            output.didOutputSample(audio(SampleType::audio, 0.5f + static_cast<float>(j) / 1000, origin + (61 + j) * 20ms));
    });
    constexpr int kFrames = 150;
    for (int frame = 0; frame < kFrames; ++frame)
        output.didOutputSample(screen(origin + frame * 16666667ns));
    live.join();
    output.finishWriting();
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(output.sessionOrigin(), origin);

    // Live samples that beat the first frame were held too and pushed out older ones.
    const auto firstHeld = static_cast<int>(output.droppedSystemAudioSamples());
    ASSERT_GE(firstHeld, 1);
    ASSERT_LE(firstHeld, 61);
    std::vector<float> expected(static_cast<std::size_t>(firstHeld), 0.0f);   // silence before the first written
    for (int k = firstHeld; k <= 60; ++k)
        expected.push_back(static_cast<float>(k + 1) / 1000);
    for (int j = 0; j < kLive; ++j)
        expected.push_back(0.5f + static_cast<float>(j) / 1000);
    const std::vector<float> track = decodedAudio(path, 0);
    // To the end of the last frame, silent after the last sample.
    EXPECT_EQ(track.size(), static_cast<std::size_t>(48000 * kFrames / 60));
    const std::vector<float> markers = runMarkers(track);
    ASSERT_GE(markers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_FLOAT_EQ(markers[i], expected[i]) << "run " << i;
    for (std::size_t i = expected.size(); i < markers.size(); ++i)
        ASSERT_EQ(markers[i], 0.0f) << "run " << i;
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
    output.finishWriting();
    output.didOutputSample(screen(origin + 33ms));
    output.didOutputSample(audio(SampleType::microphone, 0.75f, origin + 20ms));
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(writer->writtenVideoFrames(), 2u);
    const std::vector<float> mic = decodedAudio(dir / "drops.mov", 0);
    // To the end of the second frame (16 ms + 1/60 s): the held chunk, then silence.
    ASSERT_EQ(mic.size(), 768u + 800u);
    for (std::size_t i = 0; i < mic.size(); ++i)
        ASSERT_FLOAT_EQ(mic[i], i < 960 ? 0.25f : 0.0f) << i;
}

TEST(StreamOutput, LogsTheFirstSamplesOnlyForDebuggingAndAWriterThatIsNotWriting)
{
    TempDir dir;
    const bool debugWas = Log::isDebugEnabled();
    struct Case { const char* name; bool debug; std::vector<std::string> lines; };
    const Case cases[] = {
        {"default level", false, {"[CaptureEngine] Writer not in writing state: 0 error: none"}},
        {"debug level", true,
         {"[CaptureEngine] Frame #1 type=0 valid=true 3024x1964 BGRA",
          "[CaptureEngine] Writer not in writing state: 0 error: none", "[CaptureEngine] Frame #2 type=0 valid=false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto created = MovieWriter::create(dir / "idle.mov", MovieWriterSettings{64, 48, 60, 0});
        ASSERT_TRUE(created);
        StreamOutput output(created->get(), std::nullopt, std::nullopt);
        {
            std::lock_guard lock(g_linesMutex);
            g_lines.clear();
        }
        Log::setDebugEnabled(c.debug);
        Log::setSink(&captureLine);
        output.didOutputSample(screen(now(), 3024, 1964));
        CaptureSample invalid = screen(now());
        invalid.valid = false;
        output.didOutputSample(std::move(invalid));
        Log::setSink(nullptr);
        Log::setDebugEnabled(debugWas);
        std::lock_guard lock(g_linesMutex);
        EXPECT_EQ(g_lines, c.lines);
        EXPECT_EQ(output.sessionOrigin(), std::nullopt);
    }
}

// A zero given ahead (a countdown's end) with the picture held until the screen is clear:
// the movie starts at the zero with the first clean picture, its sound runs from the zero
// (earlier sound cut), pictures before the screen was clear are not in it, and nothing
// stamped after the end is.
TEST(StreamOutput, AZeroGivenAheadStartsTheMovieWithTheFirstCleanPictureAndTheSoundFromThere)
{
    TempDir dir;
    const auto path = dir / "zero.mov";
    auto writer = writerFor(path, 1);
    StreamOutput output(writer.get(), std::nullopt, 0);
    const nanoseconds zero = now();
    auto clear = std::make_shared<std::atomic<bool>>(false);
    output.startAt(zero);
    output.holdPictureUntil(clear);

    const auto coloured = [](nanoseconds at, Qt::GlobalColor colour) {
        CaptureSample sample = screen(at);
        sample.image.fill(colour);
        return sample;
    };
    output.didOutputSample(coloured(zero - 8ms, Qt::red));   // the countdown, before the zero
    for (int k = -2; k <= 24; ++k)
        output.didOutputSample(audio(SampleType::microphone, static_cast<float>(k + 3) / 100, zero + k * 20ms));
    output.didOutputSample(coloured(zero + 10ms, Qt::red));   // the screen is not clear yet
    output.didOutputSample(coloured(zero + 26ms, Qt::red));
    EXPECT_EQ(output.sessionOrigin(), std::nullopt);
    *clear = true;
    for (int frame = 0; frame < 12; ++frame)
        output.didOutputSample(coloured(zero + 300ms + frame * 16666667ns, Qt::blue));
    output.endAt(zero + 500ms);
    output.didOutputSample(coloured(zero + 600ms, Qt::blue));
    output.didOutputSample(audio(SampleType::microphone, 0.99f, zero + 520ms));
    output.finishWriting();
    ASSERT_TRUE(writer->finishWriting());

    EXPECT_EQ(output.sessionOrigin(), zero);
    // Offered to the writer: the twelve clean pictures before the end (it may drop some
    // when they come faster than it writes), and the last of them again at the end, so the
    // picture runs to the end however far behind the grab was.
    EXPECT_EQ(writer->writtenVideoFrames() + writer->droppedVideoFrames(), 13u);
    double lastPicture = 0;
    for (const ProbedPacket& packet : probedPackets(path, "v:0"))
        lastPicture = std::max(lastPicture, packet.seconds);
    EXPECT_NEAR(lastPicture, 0.5, 0.002);
    const std::vector<unsigned char> first = decodedRgbFrame(path, 0, 64, 48);
    ASSERT_EQ(first.size(), 64u * 48u * 3u);
    const unsigned char* centre = &first[(24u * 64u + 32u) * 3u];
    EXPECT_LT(centre[0], 40);
    EXPECT_GT(centre[2], 200);
    // The chunk stamped at the zero is the first; the two before it are cut.
    const std::vector<float> markers = runMarkers(decodedAudio(path, 0));
    ASSERT_GE(markers.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i)
        ASSERT_FLOAT_EQ(markers[i], static_cast<float>(i + 3) / 100) << "run " << i;
    for (float marker : markers)
        EXPECT_NE(marker, 0.99f);
}

// A stream that sends no picture once the screen is clear (a still screen that sends only
// changes) keeps the last picture it sent before, from the zero on, rather than no movie.
TEST(StreamOutput, AStreamSilentOnceTheScreenIsClearKeepsItsLastPicture)
{
    TempDir dir;
    const auto path = dir / "still.mov";
    auto writer = writerFor(path, 0);
    StreamOutput output(writer.get(), std::nullopt, std::nullopt);
    const nanoseconds zero = now();
    auto clear = std::make_shared<std::atomic<bool>>(false);
    output.startAt(zero);
    output.holdPictureUntil(clear);
    output.didOutputSample(screen(zero + 5ms));
    *clear = true;
    EXPECT_EQ(output.sessionOrigin(), std::nullopt);
    output.finishWriting();
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(output.sessionOrigin(), zero);
    EXPECT_EQ(writer->writtenVideoFrames(), 1u);
}

// With the zero given ahead, the sound from the zero on is the movie's however long the
// first clean picture takes: more of it than is held before an ordinary first frame is kept.
TEST(StreamOutput, TheSoundFromAZeroGivenAheadIsKeptWhateverThePictureWaitsFor)
{
    TempDir dir;
    const auto path = dir / "late.mov";
    auto writer = writerFor(path, 1);
    StreamOutput output(writer.get(), std::nullopt, 0);
    const nanoseconds zero = now();
    auto clear = std::make_shared<std::atomic<bool>>(false);
    output.startAt(zero);
    output.holdPictureUntil(clear);

    constexpr int chunks = static_cast<int>(StreamOutput::kMaxHeldAudio) + 40;
    for (int k = 0; k < chunks; ++k)
        output.didOutputSample(audio(SampleType::microphone, static_cast<float>(k + 1) / 1000, zero + k * 20ms));
    *clear = true;
    const nanoseconds picture = zero + chunks * 20ms;
    for (int frame = 0; frame < 4; ++frame)
        output.didOutputSample(screen(picture + frame * 16666667ns));
    output.finishWriting();
    ASSERT_TRUE(writer->finishWriting());

    EXPECT_EQ(output.droppedMicrophoneSamples(), 0u);
    const std::vector<float> markers = runMarkers(decodedAudio(path, 0));
    ASSERT_GE(markers.size(), static_cast<std::size_t>(chunks));
    for (int i = 0; i < chunks; ++i)
        ASSERT_FLOAT_EQ(markers[static_cast<std::size_t>(i)], static_cast<float>(i + 1) / 1000) << "run " << i;
}
