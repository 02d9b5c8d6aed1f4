#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieVideoEncoder.h"
#include "Platform/Media/MovieWriter.h"

#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <numbers>
#include <set>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr int kWriterAudioRate = 48000;

std::vector<float> tone(double frequency, int frames, std::int64_t firstFrame)
{
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * (firstFrame + i) / kWriterAudioRate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    return samples;
}

QImage solid(QRgb color, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Waits until the muxing thread has taken `count` frames in all (written or dropped), so
// that a test never depends on how fast the encoder runs.
bool waitUntilTaken(const MovieWriter& writer, std::uint64_t count)
{
    const auto deadline = steady_clock::now() + 60s;
    while (writer.writtenVideoFrames() + writer.droppedVideoFrames() < count) {
        if (steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::unique_ptr<MovieWriter> startedWriter(const std::filesystem::path& path, int audioTracks, int width = 320,
                                           int height = 240);

// A 64 x 64 recording with two audio tracks whose session begins now, at `origin`.
std::unique_ptr<MovieWriter> writerFromNow(const std::filesystem::path& path, nanoseconds& origin)
{
    auto writer = startedWriter(path, 2, 64, 64);
    origin = steady_clock::now().time_since_epoch();
    if (writer)
        writer->startSession(origin);
    return writer;
}

// Frame `frame` of a take at 30 a second, with its 440 Hz on track 0 and, when
// `secondTrack`, its 1 kHz on track 1; true once the muxing thread has taken it.
bool appendThirtieth(MovieWriter& writer, nanoseconds origin, int frame, bool secondTrack)
{
    constexpr int kChunk = kWriterAudioRate / 30;
    const nanoseconds at = origin + frame * 33333333ns;
    const std::int64_t first = static_cast<std::int64_t>(frame) * kChunk;
    return writer.appendAudio(0, tone(440, kChunk, first), at)
           && (!secondTrack || writer.appendAudio(1, tone(1000, kChunk, first), at))
           && writer.appendVideo(solid(qRgb(0, 128, 0), 64, 64), at)
           && waitUntilTaken(writer, static_cast<std::uint64_t>(frame) + 1);
}

std::unique_ptr<MovieWriter> startedWriter(const std::filesystem::path& path, int audioTracks, int width, int height)
{
    auto writer = MovieWriter::create(path, MovieWriterSettings{width, height, 60, audioTracks});
    EXPECT_TRUE(writer) << (writer ? "" : writer.error().message);
    if (!writer)
        return nullptr;
    auto started = (*writer)->startWriting();
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
    return std::move(*writer);
}

}   // namespace

// One second at 60 fps as a capture delivers it, each frame taken before the next comes:
// red for the first half, blue for the second, a 440 Hz and a 1 kHz tone in 20 ms chunks.
TEST(MovieWriter, WritesH264VideoAndFloatAudioTracksThatReadBack)
{
    TempDir dir;
    const auto path = dir / "clip.mov";
    auto writer = startedWriter(path, 2);
    ASSERT_TRUE(writer);
    const nanoseconds origin = steady_clock::now().time_since_epoch();
    writer->startSession(origin);
    for (int frame = 0; frame < 60; ++frame) {
        const nanoseconds at = origin + frame * 16666667ns;
        const std::int64_t first = static_cast<std::int64_t>(frame) * 800;
        ASSERT_TRUE(writer->appendAudio(0, tone(440, 800, first), at));
        ASSERT_TRUE(writer->appendAudio(1, tone(1000, 800, first), at));
        ASSERT_TRUE(writer->appendVideo(solid(frame < 30 ? qRgb(255, 0, 0) : qRgb(0, 0, 255), 320, 240), at));
        ASSERT_TRUE(waitUntilTaken(*writer, static_cast<std::uint64_t>(frame) + 1));
    }
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(writer->status(), MovieWriterStatus::completed);
    EXPECT_EQ(writer->writtenVideoFrames(), 60u);
    EXPECT_EQ(writer->droppedVideoFrames(), 0u);
    EXPECT_EQ(writer->droppedAudioFrames(), 0u);

    const auto movie = probeMovie(path);
    ASSERT_TRUE(movie);
    EXPECT_NE(movie->formatName.find("mov"), std::string::npos);
    ASSERT_EQ(movie->streams.size(), 3u);
    EXPECT_EQ(movie->streams[0].codecName, "h264");
    EXPECT_EQ(movie->streams[0].width, 320);
    EXPECT_EQ(movie->streams[0].height, 240);
    for (int track : {1, 2}) {
        SCOPED_TRACE(track);
        EXPECT_EQ(movie->streams[track].codecName, "pcm_f32le");
        EXPECT_EQ(movie->streams[track].codecTag, "fl32");
        EXPECT_EQ(movie->streams[track].sampleRate, kWriterAudioRate);
        EXPECT_EQ(movie->streams[track].channels, 2);
    }
    EXPECT_NEAR(movie->durationSeconds, 1.0, 0.05);
    EXPECT_NEAR(dominantFrequency(decodedAudio(path, 0), kWriterAudioRate), 440, 5);
    EXPECT_NEAR(dominantFrequency(decodedAudio(path, 1), kWriterAudioRate), 1000, 5);

    const auto early = decodedRgbFrame(path, 0.2, 320, 240);
    const auto late = decodedRgbFrame(path, 0.8, 320, 240);
    ASSERT_EQ(early.size(), 320u * 240 * 3);
    ASSERT_EQ(late.size(), 320u * 240 * 3);
    const std::size_t centre = (120 * 320 + 160) * 3;
    EXPECT_GT(early[centre], 200);
    EXPECT_LT(early[centre + 2], 60);
    EXPECT_LT(late[centre], 60);
    EXPECT_GT(late[centre + 2], 200);
}

// Each audio track carries the name it was given as its handler name; a track without
// one keeps the muxer's own.
TEST(MovieWriter, NamesItsAudioTracks)
{
    TempDir dir;
    const auto path = dir / "named.mov";
    MovieWriterSettings settings{64, 48, 30, 2};
    settings.audioTrackNames = {"Microphone"};
    auto writer = MovieWriter::create(path, settings);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->startWriting());
    const nanoseconds origin = steady_clock::now().time_since_epoch();
    (*writer)->startSession(origin);
    ASSERT_TRUE((*writer)->appendAudio(0, tone(440, 1600, 0), origin));
    ASSERT_TRUE((*writer)->appendVideo(solid(qRgb(255, 0, 0), 64, 48), origin));
    ASSERT_TRUE((*writer)->finishWriting());

    auto reader = MediaReader::open(path);
    ASSERT_TRUE(reader);
    std::vector<std::string> names;
    for (const MediaTrackInfo& track : (*reader)->tracks())
        if (track.kind == MediaTrackKind::audio)
            names.push_back(track.name);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Microphone");
    EXPECT_NE(names[1], "Microphone");
    EXPECT_EQ(audioTrackRoles((*reader)->tracks()), (AudioTrackRoles{std::nullopt, 0, {1}}));
}

// A recording converts every frame on the thread that appends it, one of another size (a
// window that was resized) too: the grabbed image is let go once appendVideo returns, and
// each frame, scaled or not, reads back in its own colour.
TEST(MovieWriter, ARecordingLetsGoOfEachFrameOnceAppendedWhateverItsSize)
{
    TempDir dir;
    const auto path = dir / "resized.mov";
    auto writer = startedWriter(path, 0);
    ASSERT_TRUE(writer);
    const nanoseconds origin = steady_clock::now().time_since_epoch();
    writer->startSession(origin);
    // Tenths of a second: red at the movie's size, green twice as large, blue smaller and of
    // another shape, in turn.
    const struct {
        QRgb color;
        int width, height;
    } kinds[] = {{qRgb(230, 20, 20), 320, 240}, {qRgb(20, 200, 40), 640, 480}, {qRgb(30, 40, 220), 200, 90}};
    constexpr int kFrames = 60;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto& kind = kinds[frame / 6 % 3];
        QImage image = solid(kind.color, kind.width, kind.height);
        ASSERT_TRUE(writer->appendVideo(image, origin + frame * 16666667ns));
        EXPECT_TRUE(image.isDetached()) << "frame " << frame << " is still held by the writer";
        ASSERT_TRUE(waitUntilTaken(*writer, static_cast<std::uint64_t>(frame) + 1));
    }
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(writer->writtenVideoFrames(), static_cast<std::uint64_t>(kFrames));

    for (int tenth = 0; tenth < 10; ++tenth) {
        SCOPED_TRACE(tenth);
        const auto rgb = decodedRgbFrame(path, tenth / 10.0 + 0.05, 32, 24);
        ASSERT_EQ(rgb.size(), 32u * 24 * 3);
        const std::size_t centre = (12 * 32 + 16) * 3;
        const QRgb expected = kinds[tenth % 3].color;
        EXPECT_NEAR(rgb[centre], qRed(expected), 16);
        EXPECT_NEAR(rgb[centre + 1], qGreen(expected), 16);
        EXPECT_NEAR(rgb[centre + 2], qBlue(expected), 16);
    }
}

// A warm-up encodes a recording's first frames and throws them away: no file anywhere,
// whether it runs to its end, is given up before it begins, or has settings no movie takes.
TEST(MovieWriter, AWarmUpEncodesWithoutWritingAFile)
{
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());   // where a relative name would land
    std::atomic<bool> over{false};
    MovieWriter::warmUp(MovieWriterSettings{1280, 720, 60, 2}, over);
    MovieWriter::warmUp(MovieWriterSettings{1, 720, 60, 0}, over);
    over = true;
    MovieWriter::warmUp(MovieWriterSettings{1920, 1080, 60, 0}, over);
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // A recording after it is whole.
    const auto path = dir / "after.mov";
    auto writer = startedWriter(path, 0);
    ASSERT_TRUE(writer);
    const nanoseconds origin = steady_clock::now().time_since_epoch();
    writer->startSession(origin);
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_TRUE(writer->appendVideo(solid(qRgb(20, 200, 40), 320, 240), origin + frame * 16666667ns));
        ASSERT_TRUE(waitUntilTaken(*writer, static_cast<std::uint64_t>(frame) + 1));
    }
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(decodedVideoFrameCount(path).value_or(0), 10);
}

// A recording whose encoder falls behind (its muxing thread held while frames come) drops
// the oldest waiting frame, never the newest, and counts it. Every frame kept reads back at
// the time it was given, so the picture stays in step with the sound, wherever the gap
// falls; only a first frame that comes after frames already dropped is shown from the
// movie's start, as there is no picture before it.
TEST(MovieWriter, ARecordingThatFallsBehindDropsItsOldestFramesAndCountsThem)
{
    struct Case {
        const char* name;
        int takenAsTheyCome;   // frames the muxing thread takes one by one before it is held
        int frames;            // appended in all, 1/60 s apart
    };
    const Case cases[] = {
        {"frames dropped right after the first", 1, 48},
        {"the first frames dropped too", 0, 48},
        {"a gap ending past a second's keyframe", 10, 90},
    };
    constexpr int kQueued = static_cast<int>(MovieVideoEncoder::kRecordingQueuedFrames);
    // Each frame's own colour: red counts its units, blue its tens.
    const auto colourOf = [](int frame) { return qRgb(30 + frame % 10 * 22, 120, 30 + frame / 10 * 22); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "behind.mov";
        auto writer = startedWriter(path, 0);
        ASSERT_TRUE(writer);
        const nanoseconds origin = steady_clock::now().time_since_epoch();
        writer->startSession(origin);
        for (int frame = 0; frame < c.frames; ++frame) {
            if (frame == c.takenAsTheyCome)
                writer->holdMuxingThread(true);
            ASSERT_TRUE(writer->appendVideo(solid(colourOf(frame), 320, 240), origin + frame * 16666667ns));
            if (frame < c.takenAsTheyCome) {
                ASSERT_TRUE(waitUntilTaken(*writer, static_cast<std::uint64_t>(frame) + 1));
            }
        }
        ASSERT_TRUE(writer->finishWriting());

        std::vector<int> kept;
        for (int frame = 0; frame < c.frames; ++frame)
            if (frame < c.takenAsTheyCome || frame >= c.frames - kQueued)
                kept.push_back(frame);
        EXPECT_EQ(writer->writtenVideoFrames(), kept.size());
        EXPECT_EQ(writer->droppedVideoFrames(), static_cast<std::uint64_t>(c.frames) - kept.size());

        const std::vector<ProbedPacket> packets = probedPackets(path, "v:0");
        const auto decoded = decodedRgbFrames(path, 16, 16);
        ASSERT_EQ(packets.size(), kept.size());
        ASSERT_EQ(decoded.size(), kept.size());
        const std::size_t centre = (8 * 16 + 8) * 3;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(kept[i]));
            const double given = i == 0 ? 0.0 : kept[i] / 60.0;
            EXPECT_NEAR(packets[i].seconds, given, 1e-4);
            const QRgb colour = colourOf(kept[i]);
            EXPECT_NEAR(decoded[i][centre], qRed(colour), 8);
            EXPECT_NEAR(decoded[i][centre + 2], qBlue(colour), 8);
        }
        // The movie runs to the end of the last frame appended.
        EXPECT_NEAR(packets.back().seconds + packets.back().duration, c.frames / 60.0, 1e-4);
        const auto last = decodedRgbFrame(path, (c.frames - 1) / 60.0 - 0.002, 16, 16);
        ASSERT_EQ(last.size(), 16u * 16 * 3);
        EXPECT_NEAR(last[centre], qRed(colourOf(c.frames - 1)), 8) << "the newest frame is shown at its time";
        EXPECT_NEAR(last[centre + 2], qBlue(colourOf(c.frames - 1)), 8);
    }
}

// A recording keeps the fine detail of a screen: dark strokes one pixel wide on a light page
// (text, as the eye reads it), scrolling two rows a frame, read back close to what was appended.
TEST(MovieWriter, ARecordingKeepsOnePixelStrokesSharp)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    QImage page(kWidth, kHeight * 2, QImage::Format_RGB32);
    page.fill(qRgb(235, 235, 235));
    std::uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int line = 0; line * 16 + 14 < page.height(); ++line) {
        for (int x = 4; x + 8 < kWidth; x += 8) {
            const std::uint32_t glyph = next();
            for (int stroke = 0; stroke < 5; ++stroke) {
                const int x0 = x + static_cast<int>((glyph >> (stroke * 3)) % 6);
                const int y0 = line * 16 + 2 + static_cast<int>((glyph >> (stroke * 5 + 2)) % 9);
                const bool vertical = (glyph >> (stroke + 20)) & 1;
                for (int k = 0; k < 4; ++k)
                    page.setPixel(x0 + (vertical ? 0 : k), y0 + (vertical ? k : 0), qRgb(20, 20, 20));
            }
        }
    }
    const auto frameAt = [&](int frame) { return page.copy(0, frame * 2, kWidth, kHeight); };

    TempDir dir;
    const auto path = dir / "text.mov";
    auto writer = startedWriter(path, 0, kWidth, kHeight);
    ASSERT_TRUE(writer);
    const nanoseconds origin = steady_clock::now().time_since_epoch();
    writer->startSession(origin);
    constexpr int kFrames = 40;
    for (int frame = 0; frame < kFrames; ++frame) {
        ASSERT_TRUE(writer->appendVideo(frameAt(frame), origin + frame * 16666667ns));
        ASSERT_TRUE(waitUntilTaken(*writer, static_cast<std::uint64_t>(frame) + 1));
    }
    ASSERT_TRUE(writer->finishWriting());
    ASSERT_EQ(writer->writtenVideoFrames(), static_cast<std::uint64_t>(kFrames));

    // A keyframe (the first) and a frame made of changes to the ones before it.
    for (const int frame : {0, 30}) {
        SCOPED_TRACE(frame);
        const auto decoded = decodedRgbFrame(path, std::max(0.0, frame / 60.0 - 0.002), kWidth, kHeight);
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);
        const QImage source = frameAt(frame);
        double difference = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QRgb want = source.pixel(x, y);
                const unsigned char* got = &decoded[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                difference += std::abs(got[0] - qRed(want)) + std::abs(got[1] - qGreen(want)) + std::abs(got[2] - qBlue(want));
            }
        }
        const double meanDifference = difference / (3.0 * kWidth * kHeight);
        // About 1.1-1.3 levels at the quality a recording is made at; 2.5-2.9 where strokes blur.
        EXPECT_LT(meanDifference, 1.75);
    }
}

// Where audio lands on the movie's timeline: chunks of 4800 frames (100 ms), each holding
// one marker value, given by their start relative to the session origin, beside video
// frames every 50 ms up to 600 ms. The track always runs from the origin to the end of the
// last frame (600 ms + 1/60 s = 29600 frames); whatever no chunk covers is silence.
TEST(MovieWriter, PlacesAudioOnTheSessionTimeline)
{
    struct Run {
        float marker;   // 0: silence
        int frames;
    };
    struct Case {
        const char* name;
        std::vector<milliseconds> chunkStarts;   // chunk k holds the marker (k + 1) / 10
        std::vector<Run> expected;
        std::uint64_t dropped = 0;               // frames counted as lost
    };
    constexpr int kVideoEnd = 29600;
    const Case cases[] = {
        {"contiguous chunks", {0ms, 100ms, 200ms}, {{0.1f, 4800}, {0.2f, 4800}, {0.3f, 4800}, {0, kVideoEnd - 14400}}},
        {"audio before the origin is cut", {-50ms, 50ms, 150ms},
         {{0.1f, 2400}, {0.2f, 4800}, {0.3f, 4800}, {0, kVideoEnd - 12000}}},
        {"a chunk wholly before the origin is dropped", {-200ms, 0ms}, {{0.2f, 4800}, {0, kVideoEnd - 4800}}},
        {"a first chunk after the origin starts after silence", {250ms, 350ms},
         {{0, 12000}, {0.1f, 4800}, {0.2f, 4800}, {0, kVideoEnd - 21600}}},
        {"small jitter keeps the track continuous", {0ms, 130ms, 235ms},
         {{0.1f, 4800}, {0.2f, 4800}, {0.3f, 4800}, {0, kVideoEnd - 14400}}},
        {"a real gap is filled with silence", {0ms, 400ms}, {{0.1f, 4800}, {0, 14400}, {0.2f, 4800}, {0, kVideoEnd - 24000}}},
        {"a gap of a few fragments is filled too", {0ms, 160ms}, {{0.1f, 4800}, {0, 2880}, {0.2f, 4800}, {0, kVideoEnd - 12480}}},
        {"a chunk for moments already placed is dropped and counted", {0ms, 100ms, 200ms, 50ms},
         {{0.1f, 4800}, {0.2f, 4800}, {0.3f, 4800}, {0, kVideoEnd - 14400}}, 4800},
        {"audio past the last frame's end is cut", {0ms, 100ms, 200ms, 300ms, 400ms, 500ms, 600ms, 700ms},
         {{0.1f, 4800}, {0.2f, 4800}, {0.3f, 4800}, {0.4f, 4800}, {0.5f, 4800}, {0.6f, 4800}, {0.7f, 800}}},
        {"no audio at all is silence throughout", {}, {{0, kVideoEnd}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "audio.mov";
        auto writer = startedWriter(path, 1, 64, 64);
        ASSERT_TRUE(writer);
        const nanoseconds origin = steady_clock::now().time_since_epoch();
        writer->startSession(origin);
        for (std::size_t k = 0; k < c.chunkStarts.size(); ++k) {
            const float marker = static_cast<float>(k + 1) / 10;
            ASSERT_TRUE(writer->appendAudio(0, std::vector<float>(4800 * 2, marker), origin + c.chunkStarts[k]));
        }
        std::uint64_t frames = 0;
        for (milliseconds at = 0ms; at <= 600ms; at += 50ms) {
            ASSERT_TRUE(writer->appendVideo(solid(qRgb(0, 128, 0), 64, 64), origin + at));
            ASSERT_TRUE(waitUntilTaken(*writer, ++frames));   // never more than the bounded queue holds
        }
        ASSERT_TRUE(writer->finishWriting());
        EXPECT_EQ(writer->droppedAudioFrames(), c.dropped);
        std::vector<float> expected;
        for (const Run& run : c.expected)
            expected.insert(expected.end(), static_cast<std::size_t>(run.frames), run.marker);
        const std::vector<float> track = decodedAudio(path, 0);
        ASSERT_EQ(track.size(), expected.size());
        for (std::size_t i = 0; i < track.size(); ++i)
            ASSERT_FLOAT_EQ(track[i], expected[i]) << "frame " << i;
    }
}

TEST(MovieWriter, RefusesSamplesOutsideTheSession)
{
    TempDir dir;
    const auto path = dir / "clip.mov";
    auto created = MovieWriter::create(path, MovieWriterSettings{64, 64, 60, 1});
    ASSERT_TRUE(created);
    MovieWriter& writer = **created;
    const nanoseconds now = steady_clock::now().time_since_epoch();
    EXPECT_EQ(writer.status(), MovieWriterStatus::unknown);
    EXPECT_FALSE(writer.appendVideo(solid(qRgb(1, 2, 3), 64, 64), now)) << "not writing yet";
    ASSERT_TRUE(writer.startWriting());
    EXPECT_EQ(writer.status(), MovieWriterStatus::writing);
    EXPECT_FALSE(writer.appendVideo(solid(qRgb(1, 2, 3), 64, 64), now)) << "no session yet";
    EXPECT_FALSE(writer.appendAudio(0, tone(440, 960, 0), now)) << "no session yet";
    writer.startSession(now);
    EXPECT_TRUE(writer.appendVideo(solid(qRgb(1, 2, 3), 64, 64), now));
    EXPECT_FALSE(writer.appendAudio(1, tone(440, 960, 0), now)) << "no such track";
    ASSERT_TRUE(writer.finishWriting());
    EXPECT_FALSE(writer.appendVideo(solid(qRgb(1, 2, 3), 64, 64), now + 20ms)) << "finished";
    // The one frame's length of silence: the track covers the movie although no chunk came.
    EXPECT_EQ(decodedAudio(path, 0), std::vector<float>(800, 0.0f));
}

// What a recording killed before its first fragment leaves: the header, with an audio
// track that holds no sample. It reads back as no audio at all.
TEST(MovieWriter, AnAudioTrackWithoutSamplesDecodesToNothing)
{
    TempDir dir;
    auto writer = startedWriter(dir / "recording.mov", 1, 64, 64);
    ASSERT_TRUE(writer);
    std::filesystem::copy_file(dir / "recording.mov", dir / "killed.mov");
    writer->cancelWriting();
    const auto probed = probeMovie(dir / "killed.mov");
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 2u);
    EXPECT_EQ(probed->streams[1].codecType, "audio");
    EXPECT_TRUE(decodedAudio(dir / "killed.mov", 0).empty());
}

// A source the sound server holds back (here the second track, whose first chunk comes at
// 2.2 s): its track follows the video as silence meanwhile, so the fragments a kill leaves
// carry every track to within half a second of their video; the chunk, once there, goes in
// at its own time.
TEST(MovieWriter, ARecordingTrackStillWaitingForItsSourceFollowsTheVideoAsSilence)
{
    TempDir dir;
    const auto path = dir / "recording.mov";
    nanoseconds origin{};
    const std::unique_ptr<MovieWriter> writer = writerFromNow(path, origin);
    ASSERT_TRUE(writer);
    constexpr int kHeldBackUntil = 66;   // 2.2 s
    for (int frame = 0; frame < 90; ++frame) {
        ASSERT_TRUE(appendThirtieth(*writer, origin, frame, frame >= kHeldBackUntil));
        if (frame == 60)
            std::filesystem::copy_file(path, dir / "killed.mov");
    }
    ASSERT_TRUE(writer->finishWriting());
    EXPECT_EQ(writer->droppedAudioFrames(), 0u);

    const auto killedVideo = decodedVideoSeconds(dir / "killed.mov");
    ASSERT_TRUE(killedVideo);
    EXPECT_GE(*killedVideo, 0.9);
    for (int track : {0, 1}) {
        SCOPED_TRACE(track);
        const std::vector<float> killed = decodedAudio(dir / "killed.mov", track);
        EXPECT_GE(static_cast<double>(killed.size()) / kWriterAudioRate, *killedVideo - 0.5);
    }
    const std::vector<float> held = decodedAudio(path, 1);
    ASSERT_EQ(held.size(), decodedAudio(path, 0).size());
    EXPECT_LT(toneLevel(held, kWriterAudioRate, 1000, 0, 2.15), 0.001);
    EXPECT_GT(toneLevel(held, kWriterAudioRate, 1000, 2.2, 3.0), 0.2);
}

// A recording's file as a kill leaves it (copied the moment a frame has been written) at
// moments of its first second: it opens, and its picture and both sound tracks reach to
// within a quarter second of the kill, plus the frame the muxer holds to time the last.
TEST(MovieWriter, ARecordingKilledInItsFirstSecondKeepsAllButItsLastFragment)
{
    const std::set<int> killedAfter = {3, 9, 14, 18, 24, 30};   // frames at 30 a second: 0.1 s to 1 s
    TempDir dir;
    const auto path = dir / "recording.mov";
    nanoseconds origin{};
    const std::unique_ptr<MovieWriter> writer = writerFromNow(path, origin);
    ASSERT_TRUE(writer);
    for (int frame = 0; frame <= *killedAfter.rbegin(); ++frame) {
        ASSERT_TRUE(appendThirtieth(*writer, origin, frame, true));
        if (killedAfter.contains(frame))
            std::filesystem::copy_file(path, dir / ("killed-" + std::to_string(frame) + ".mov"));
    }
    ASSERT_TRUE(writer->finishWriting());

    for (const int frame : killedAfter) {
        const double killedAt = frame / 30.0;
        SCOPED_TRACE(killedAt);
        const auto killed = dir / ("killed-" + std::to_string(frame) + ".mov");
        const auto probed = probeMovie(killed);
        ASSERT_TRUE(probed) << "FFmpeg cannot open the movie";
        ASSERT_EQ(probed->streams.size(), 3u);
        const double kept = killedAt - 0.25 - 2.0 / 30;
        EXPECT_GE(decodedVideoSeconds(killed).value_or(0), kept);
        for (int track : {0, 1}) {
            SCOPED_TRACE(track);
            const std::vector<float> sound = decodedAudio(killed, track);
            EXPECT_GE(static_cast<double>(sound.size()) / kWriterAudioRate, kept);
            if (kept > 0.1) {
                EXPECT_GT(toneLevel(sound, kWriterAudioRate, track == 0 ? 440 : 1000, 0, kept), 0.3);
            }
        }
    }
}

TEST(MovieWriter, StartFailureAndCancelLeaveNoFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "taken.mov");
    auto blocked = MovieWriter::create(dir / "taken.mov", MovieWriterSettings{64, 64, 60, 0});
    ASSERT_TRUE(blocked);
    const auto started = (*blocked)->startWriting();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().message.find("taken.mov"), std::string::npos);
    EXPECT_EQ((*blocked)->status(), MovieWriterStatus::failed);
    EXPECT_FALSE((*blocked)->finishWriting());

    auto writer = startedWriter(dir / "cancelled.mov", 0, 64, 64);
    ASSERT_TRUE(writer);
    writer->startSession(steady_clock::now().time_since_epoch());
    writer->appendVideo(solid(qRgb(9, 9, 9), 64, 64), steady_clock::now().time_since_epoch());
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), MovieWriterStatus::cancelled);
    EXPECT_FALSE(std::filesystem::exists(dir / "cancelled.mov"));

    EXPECT_FALSE(MovieWriter::create(dir / "odd.mov", MovieWriterSettings{0, 64, 60, 0}));
}

// A file-size limit makes the disk "full" a few seconds into a recording (small noisy
// frames and a tone): the failure reaches the owner's handler while recording, not first at
// finish, and the movie is kept up to its last whole fragment, the one that did not fit
// cut off: it plays, and its audio runs with its video.
TEST(MovieWriter, AFullDiskIsReportedAtOnceAndTheRecordingKeptToItsLastFragment)
{
    TempDir dir;
    const auto movie = dir / "full.mov";
    constexpr std::uintmax_t kLimit = 2 * 1024 * 1024;
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    auto writer = startedWriter(movie, 1, 64, 48);
    std::atomic<int> failures{0};
    std::string reported;
    writer->setFailureHandler([&](const std::string& message) {
        reported = message;
        ++failures;
    });
    const nanoseconds origin = steady_clock::now().time_since_epoch();
    writer->startSession(origin);
    QImage noise(64, 48, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    int frame = 0;
    // Movie time, not the wall clock: each frame is taken before the next is appended.
    for (; failures == 0 && frame < 60 * 60; ++frame) {
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
        }
        writer->appendAudio(0, tone(440, 800, frame * 800LL), origin + frame * 16666667ns);
        const auto deadline = steady_clock::now() + 60s;
        if (!writer->appendVideo(noise, origin + frame * 16666667ns)) {
            // Only a writer that has already failed (here on the audio just given) refuses a
            // frame; its handler may still be on its way from the writing thread.
            ASSERT_EQ(writer->status(), MovieWriterStatus::failed);
            while (failures == 0 && steady_clock::now() < deadline)
                std::this_thread::yield();
            break;
        }
        // A writer that failed drops what is still queued.
        while (failures == 0 && writer->writtenVideoFrames() + writer->droppedVideoFrames() <= static_cast<std::uint64_t>(frame)
               && steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    const bool failedWhileRecording = failures == 1;
    const auto finished = writer->finishWriting();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failedWhileRecording);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(writer->status(), MovieWriterStatus::failed);
    EXPECT_NE(reported.find("File too large"), std::string::npos) << reported;
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message, reported);
    EXPECT_TRUE(finished.error().diskFull);
    EXPECT_LT(std::filesystem::file_size(movie), kLimit) << "the fragment that did not fit is cut off";

    const double appended = frame / 60.0;
    const std::optional<double> kept = decodedVideoSeconds(movie);
    ASSERT_TRUE(kept) << "the kept movie does not decode";
    EXPECT_GE(*kept, 1.0);
    EXPECT_LT(*kept, appended);
    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 2u);
    const std::vector<float> audio = decodedAudio(movie, 0);
    EXPECT_NEAR(static_cast<double>(audio.size()) / kWriterAudioRate, *kept, 0.05);
    EXPECT_NEAR(dominantFrequency(audio, kWriterAudioRate), 440, 10);
}
