/*
 * Exercises the media reader, the frame converter and the remuxer on small movies and sounds that
 * ffmpeg generates into a temporary directory. Most tests follow one path: make a file, open it,
 * choose an output, then pull frames or audio chunks until the result comes back empty. Each pull
 * has two layers: the outer one tells failure from success, the inner one is empty at the end of
 * the stream. In the colour movies each second has its own colour, so a pixel confirms the time a
 * frame reports. Later tests keep decoded frames and compare what they convert to, byte for byte.
 */
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/MovieRemuxer.h"
#include "Platform/Media/ScalerPicture.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// "lime" rather than "green", because ffmpeg's green is only half bright (0, 128, 0) while the
// tests expect a full 255. At 25 frames a second the colours fill frames 0 to 24, 25 to 49 and 50
// to 74.
bool makeRedGreenBlueMovie(const std::filesystem::path& path)
{
    return makeColorMovie(path.string(), {"red", "lime", "blue"});
}

// The channels are ints rather than bytes, so that a failed comparison prints numbers and
// differences do not wrap.
struct Bgra {
    int b, g, r, a;
};

// Bytes of the middle pixel, in memory order.
Bgra middlePixel(const QImage& image)
{
    // Needs a 32-bit format, since it steps four bytes a pixel. In a 160x90 picture it reads row
    // 45 from byte 320, well inside the flat colour and away from the edges that scaling could
    // blur.
    const uchar* p = image.constScanLine(image.height() / 2) + 4 * (image.width() / 2);
    return {p[0], p[1], p[2], p[3]};
}

// Returns null after recording the failure, because ASSERT macros can't be used in a function that
// returns a value. The caller has to assert the pointer itself before using it.
std::unique_ptr<MediaReader> openOrFail(const std::filesystem::path& path)
{
    auto reader = MediaReader::open(path);
    EXPECT_TRUE(reader) << (reader ? "" : reader.error().description());
    return reader ? std::move(*reader) : nullptr;
}

// Every frame of the reader decoded without its picture; a decode error fails the test.
std::vector<DecodedVideoFrame> decodedFrames(MediaReader& reader)
{
    // After an error the frames decoded so far are still returned, so callers assert the count
    // before they index into the list.
    std::vector<DecodedVideoFrame> decoded;
    for (;;) {
        auto next = reader.decodeVideoFrame();
        EXPECT_TRUE(next) << (next ? "" : next.error().description());
        // The outer test has to come first, since looking into a failed result is not allowed. A
        // successful but empty result is the end of the stream.
        if (!next || !*next)
            return decoded;
        decoded.push_back(**next);
    }
}

} // namespace

// Checks the description of a file with both kinds of track, then of one with sound only, where
// the missing track is a null pointer rather than an error.
TEST(MediaReader, DescribesTracksDurationAndSize)
{
    TempDir dir;
    const auto movie = dir / "movie.mov";
    // The sine source is mono, so "-ac 2" is what makes the two channels expected below.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                           "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", movie.string()}));
    const auto audio = dir / "tone.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=3", audio.string()}));

    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->tracks().size(), 2u);
    ASSERT_TRUE(reader->videoTrack());
    EXPECT_EQ(reader->videoTrack()->size, QSize(320, 180));
    EXPECT_EQ(reader->videoTrack()->codecName, "h264");
    ASSERT_TRUE(reader->audioTrack());
    EXPECT_EQ(reader->audioTrack()->sampleRate, 44100);
    EXPECT_EQ(reader->audioTrack()->channels, 2);
    ASSERT_TRUE(reader->duration());
    // The slack leaves room for AAC's whole frames: 1024 samples at 44100 Hz last about 23 ms, so
    // the sound rarely ends exactly with the picture.
    EXPECT_NEAR(reader->duration()->seconds(), 2.0, 0.05);

    auto wav = openOrFail(audio);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->videoTrack(), nullptr);
    ASSERT_TRUE(wav->audioTrack());
    EXPECT_EQ(wav->audioTrack()->sampleRate, 8000);
    EXPECT_EQ(wav->audioTrack()->channels, 1);
    // Uncompressed sound has no padding, so the bound is tighter: 24000 samples at 8000 Hz are 3
    // seconds.
    EXPECT_NEAR(wav->duration()->seconds(), 3.0, 0.01);
}

TEST(MediaReader, ReadsEveryFrameInOrderAsPremultipliedBgra)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeRedGreenBlueMovie(movie));
    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);

    int count = 0;
    // Starts below zero so that the first frame, at time 0, passes the strictly increasing check.
    double lastTime = -1;
    for (;;) {
        auto frame = reader->readVideoFrame();
        // The message after an assertion is evaluated only when it fails, so error() is never
        // asked of a successful result.
        ASSERT_TRUE(frame) << frame.error().description();
        if (!*frame)
            break;
        EXPECT_EQ((*frame)->image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ((*frame)->image.size(), QSize(160, 90));
        EXPECT_GT((*frame)->time.seconds(), lastTime);
        lastTime = (*frame)->time.seconds();
        ++count;
    }
    // Three seconds at 25 frames a second. Frames count from 0, so the last one starts at 74/25 =
    // 2.96 s, not at 3.
    EXPECT_EQ(count, 75);
    EXPECT_NEAR(lastTime, 74.0 / 25.0, 1e-6);
    // The end stays the end.
    auto after = reader->readVideoFrame();
    // Reading on after the end has to succeed with an empty result again, neither failing nor
    // starting over.
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
}

// The frame wanted is the last one that starts at or before the time: 2.5 s is 62.5 frames in, so
// frame 62 at 62/25 = 2.48 s. Times outside the movie are clamped to its first or last frame
// instead of giving an empty result.
TEST(MediaReader, SeeksToTheFrameShownAtATimeAndScales)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeRedGreenBlueMovie(movie));
    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);
    // Set once before the loop: the size has to hold across every seek, backward ones included.
    ASSERT_TRUE(reader->setVideoOutput({QSize(64, 36), FrameOrientation::upright}));

    struct Case {
        const char* name;
        double seconds;
        Bgra expected;
        double frameTime;
    };
    // The order matters, because one reader serves all the cases. Starting at 2.5 s and then
    // asking for 0 forces a step back, and asking for -1 after 60 forces another from the very
    // end.
    const Case cases[] = {
        {"blue, read backwards first", 2.5, {255, 0, 0, 255}, 2.48},
        {"red at the start", 0.0, {0, 0, 255, 255}, 0.0},
        {"green in the middle", 1.5, {0, 255, 0, 255}, 1.48},
        {"between two frames: the earlier", 1.03, {0, 255, 0, 255}, 1.0},
        {"past the end: the last frame", 60.0, {255, 0, 0, 255}, 2.96},
        {"before the start: the first frame", -1.0, {0, 0, 255, 255}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = reader->videoFrameAt(MediaTimestamp::fromSeconds(c.seconds));
        ASSERT_TRUE(frame) << frame.error().description();
        ASSERT_TRUE(*frame);
        EXPECT_EQ((*frame)->image.size(), QSize(64, 36));
        EXPECT_NEAR((*frame)->time.seconds(), c.frameTime, 1e-6);
        const Bgra pixel = middlePixel((*frame)->image);
        // Colours pass through lossy 8-bit YUV and back, so they may be a few levels off. Alpha is
        // not stored in the movie and has to be exactly 255.
        EXPECT_NEAR(pixel.b, c.expected.b, 8);
        EXPECT_NEAR(pixel.g, c.expected.g, 8);
        EXPECT_NEAR(pixel.r, c.expected.r, 8);
        EXPECT_EQ(pixel.a, 255);
    }

    // Sequential reading goes on after the frame a seek returned.
    auto seeked = reader->videoFrameAt(MediaTimestamp::fromSeconds(1.0));
    // The seek returns frame 25, at 1.0 s, and leaves the reader just behind it. The next read
    // must give frame 26, at 26/25 = 1.04 s, neither repeating the sought frame nor skipping one.
    ASSERT_TRUE(seeked && *seeked);
    auto next = reader->readVideoFrame();
    ASSERT_TRUE(next && *next);
    EXPECT_NEAR((*next)->time.seconds(), 1.04, 1e-6);
}

// Trades exactness for a key frame when one lies within the tolerance on either side. Otherwise it
// takes the first frame at or after the start of that window, where videoFrameAt would take the
// one at or before the time.
TEST(MediaReader, TakesAKeyFrameNearATimeWhereOneIsNear)
{
    TempDir dir;
    // Red, green and blue seconds at 25 fps, a key frame at the start of each.
    const auto movie = dir / "keyed.mov";
    // "-g 25" allows at most 25 frames between key frames, and "-sc_threshold 0" stops the encoder
    // from adding others where the picture changes. They therefore fall at 0, 1 and 2 seconds
    // exactly, which the expected times depend on.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=red:s=64x36:r=25:d=1", "-f", "lavfi", "-i",
                           "color=lime:s=64x36:r=25:d=1", "-f", "lavfi", "-i", "color=blue:s=64x36:r=25:d=1",
                           "-filter_complex", "[0:v][1:v][2:v]concat=n=3:v=1:a=0", "-c:v", "libx264", "-g", "25",
                           "-keyint_min", "25", "-sc_threshold", "0", "-bf", "0", "-pix_fmt", "yuv420p",
                           movie.string()}));
    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);
    struct Case {
        const char* name;
        double seconds;
        double tolerance;
        double frameTime;
        int segment;   // 0 red, 1 green, 2 blue
    };
    // At 1.3 s the window is 0.9 to 1.7 and holds the key frame at 1.0. At 1.5 s it is 1.1 to 1.9
    // and holds none: 1.1 s is 27.5 frames, so frame 28 at 1.12 s is the first inside. With no
    // tolerance the window shrinks to 1.5 s, 37.5 frames, which gives frame 38 at 1.52 s.
    const Case cases[] = {
        {"the key frame before, within reach", 1.3, 0.4, 1.0, 1},
        {"the key frame after, within reach", 1.7, 0.4, 2.0, 2},
        {"no key frame in reach: the first frame in it", 1.5, 0.4, 1.12, 1},
        {"no tolerance: the first frame from the time", 1.5, 0.0, 1.52, 1},
        {"at the start", 0.0, 0.4, 0.0, 0},
        {"past the end: the last frame", 60.0, 0.4, 2.96, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = reader->videoFrameNear(MediaTimestamp::fromSeconds(c.seconds), MediaTimestamp::fromSeconds(c.tolerance));
        ASSERT_TRUE(frame) << frame.error().description();
        ASSERT_TRUE(*frame);
        EXPECT_NEAR((*frame)->time.seconds(), c.frameTime, 1e-6);
        const Bgra pixel = middlePixel((*frame)->image);
        // Exactly one channel is full and the other two are empty, so a frame taken from a
        // neighbouring second fails on two channels at once.
        EXPECT_NEAR(pixel.r, c.segment == 0 ? 255 : 0, 8);
        EXPECT_NEAR(pixel.g, c.segment == 1 ? 255 : 0, 8);
        EXPECT_NEAR(pixel.b, c.segment == 2 ? 255 : 0, 8);
    }
}

// Asks for rising times on one reader, as playback or export would, where every answer has to
// match what a fresh seek would give.
TEST(MediaReader, SamplingForwardShowsTheFrameOnScreenAtEachTime)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeRedGreenBlueMovie(movie));
    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);
    // Steps shorter and longer than a frame, including exact frame times, then past the end.
    for (int step = 0; step <= 34; ++step) {
        // A step is 2.25 frames, so successive samples land two or three frames on. Every fourth
        // falls exactly on a frame: step 4 is 0.36 s, frame 9.
        const double seconds = step * 0.09;
        SCOPED_TRACE(seconds);
        auto frame = reader->videoFrameAt(MediaTimestamp::fromSeconds(seconds));
        ASSERT_TRUE(frame && *frame);
        // The small addend keeps an exact frame time from being floored to the frame before when
        // the product comes out just under a whole number. The minimum holds the last frame: step
        // 34 is 3.06 s, which would be frame 76 and becomes 74, at 2.96 s.
        const double shown = std::min(std::floor(seconds * 25 + 1e-9), 74.0) / 25;
        EXPECT_NEAR((*frame)->time.seconds(), shown, 1e-9);
        const Bgra pixel = middlePixel((*frame)->image);
        const int segment = std::min(int(shown), 2);
        EXPECT_NEAR(pixel.r, segment == 0 ? 255 : 0, 8);
        EXPECT_NEAR(pixel.g, segment == 1 ? 255 : 0, 8);
        EXPECT_NEAR(pixel.b, segment == 2 ? 255 : 0, 8);
    }
    // One jump back after the forward run, which ended past the last frame. 0.5 s is 12.5 frames
    // in, so frame 12 at 0.48 s.
    auto again = reader->videoFrameAt(MediaTimestamp::fromSeconds(0.5));
    ASSERT_TRUE(again && *again);
    EXPECT_NEAR((*again)->time.seconds(), 0.48, 1e-9);
}

TEST(MediaReader, TurnsFramesUprightByTheDisplayMatrix)
{
    TempDir dir;
    // Red on the left, blue on the right, stored with a matrix that turns it a quarter
    // counter-clockwise for display (as ffmpeg's own player turns it).
    const auto stored = dir / "stored.mp4";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=blue:s=160x90:r=25:d=1,drawbox=x=0:y=0:w=80:h=90:color=red:t=fill",
                           "-c:v", "libx264", "-pix_fmt", "yuv420p", stored.string()}));
    const auto turned = dir / "turned.mov";
    // "-c copy" leaves the encoded picture as it is and changes only how it is to be displayed, so
    // the track still reports 160x90 as its stored size.
    ASSERT_TRUE(runFfmpeg({"-i", stored.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.string()}));

    auto reader = openOrFail(turned);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->videoTrack()->size, QSize(160, 90));
    // Counted clockwise, so a quarter turn counter-clockwise is 270. A quarter turn swaps the
    // sides, hence the upright size of 90x160.
    EXPECT_EQ(reader->videoTrack()->rotationDegrees, 270);
    EXPECT_EQ(reader->videoTrack()->uprightSize(), QSize(90, 160));

    struct Case {
        const char* name;
        VideoOutput output;
        QSize size;
        QPoint red, blue;
    };
    // Turning counter-clockwise carries the left edge to the bottom. The upright seam lies at y =
    // 80, so points at 150 and 10 are far from it on either side; at half size they become 75 and
    // 5.
    const Case cases[] = {
        {"upright: red at the bottom", {std::nullopt, FrameOrientation::upright}, {90, 160}, {45, 150}, {45, 10}},
        {"upright and scaled", {QSize(45, 80), FrameOrientation::upright}, {45, 80}, {22, 75}, {22, 5}},
        {"as stored: red on the left", {std::nullopt, FrameOrientation::stored}, {160, 90}, {10, 45}, {150, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is changed on a reader that has already delivered frames, and must apply to
        // the next one. The same time is asked for in each case, so only the orientation and size
        // differ.
        ASSERT_TRUE(reader->setVideoOutput(c.output));
        auto frame = reader->videoFrameAt(MediaTimestamp::fromSeconds(0.5));
        ASSERT_TRUE(frame && *frame);
        const QImage& image = (*frame)->image;
        // Asserted rather than expected, because the points looked up below are inside the picture
        // only if it has this size.
        ASSERT_EQ(image.size(), c.size);
        // Wide limits are enough here: the test has to tell red from blue, not measure the colour.
        EXPECT_GT(image.pixelColor(c.red).red(), 200);
        EXPECT_LT(image.pixelColor(c.red).blue(), 60);
        EXPECT_GT(image.pixelColor(c.blue).blue(), 200);
        EXPECT_LT(image.pixelColor(c.blue).red(), 60);
    }
}

// Reads the same stereo tone resampled and mixed to two formats and checks length, chunk size and
// level.
TEST(MediaReader, StreamsAudioAsInterleavedFloatAtTheChosenFormat)
{
    TempDir dir;
    const auto audio = dir / "tone.mov";
    // 1 kHz at amplitude 0.5 in both channels, 44.1 kHz AAC: a mono downmix averages them.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                           "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=44100:d=2",
                           "-c:a", "aac", "-b:a", "128k", audio.string()}));

    struct Case {
        const char* name;
        AudioOutput output;
    };
    const Case cases[] = {
        {"mono 16 kHz", {16000, 1}},
        {"stereo 48 kHz", {48000, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own reader, since the previous one has been read to its end.
        auto reader = openOrFail(audio);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->setAudioOutput(c.output));
        std::size_t frames = 0;
        std::size_t largestChunk = 0;
        float peak = 0;
        for (;;) {
            auto chunk = reader->readAudio();
            ASSERT_TRUE(chunk) << chunk.error().description();
            if (!*chunk)
                break;
            EXPECT_EQ((*chunk)->channels, c.output.channels);
            EXPECT_EQ((*chunk)->sampleRate, c.output.sampleRate);
            // Samples are interleaved, so a chunk has to end on a whole frame. A stereo chunk with
            // an odd count would swap left and right for everything after it.
            EXPECT_EQ((*chunk)->samples.size() % c.output.channels, 0u);
            frames += (*chunk)->frames();
            largestChunk = std::max(largestChunk, (*chunk)->frames());
            for (float s : (*chunk)->samples)
                peak = std::max(peak, std::abs(s));
        }
        // AAC adds its priming and padding; the rest is the two seconds of tone.
        EXPECT_NEAR(double(frames) / c.output.sampleRate, 2.0, 0.05);
        // An upper bound on the frames in one chunk, so that a caller may count on bounded memory
        // however long the sound is.
        EXPECT_LE(largestChunk, 8192u);
        // Averaging two equal channels gives (0.5 + 0.5) / 2 = 0.5, whereas adding them would give
        // 1. The tolerance covers AAC's loss and peaks that fall between two samples.
        EXPECT_NEAR(peak, 0.5, 0.03);
    }
}

// PCM has no frames to settle and no padding, so a seek can be checked to the exact sample.
TEST(MediaReader, SeeksAudio)
{
    TempDir dir;
    const auto audio = dir / "tone.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=3", audio.string()}));
    auto reader = openOrFail(audio);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->setAudioOutput({8000, 1}));
    ASSERT_TRUE(reader->seekAudio(MediaTimestamp::fromSeconds(2.0)));

    auto first = reader->readAudio();
    ASSERT_TRUE(first && *first);
    // Two seconds at 8000 Hz is sample 16000. The timestamp is compared as a value over a
    // timescale, with no rounding through seconds.
    EXPECT_EQ((*first)->time, (MediaTimestamp{16000, 8000}));
    // The first chunk is already taken, so its frames are counted before the loop goes on.
    std::size_t frames = (*first)->frames();
    while (auto chunk = reader->readAudio()) {
        if (!*chunk)
            break;
        frames += (*chunk)->frames();
    }
    // 24000 samples in all less the 16000 passed over. The loop also stops on an error, which
    // would show here as too low a count.
    EXPECT_EQ(frames, 8000u);
}

// AAC decoded from a seek gives the samples read from the start gives there, from the first
// one: its decoder is settled before the sought time. (The noise its encoder substitutes for
// some bands is drawn anew and differs far below the tone.)
TEST(MediaReader, SoughtAacReadsAsFromTheStart)
{
    TempDir dir;
    const auto audio = dir / "tone.m4a";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:a", "aac",
                           audio.string()}));
    // Returns an empty list when opening, the format or the seek fails. The length check below
    // then fails, since every offset is greater than zero.
    const auto samples = [&](std::optional<double> from) {
        std::vector<float> out;
        auto reader = openOrFail(audio);
        if (!reader || !reader->setAudioOutput({48000, 1}))
            return out;
        if (from && !reader->seekAudio(MediaTimestamp::fromSeconds(*from)))
            return out;
        while (auto chunk = reader->readAudio()) {
            if (!*chunk)
                break;
            out.insert(out.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
        }
        return out;
    };
    // The reference is decoded once from the start without any seek, and each sought run is laid
    // over its tail.
    const std::vector<float> whole = samples(std::nullopt);
    // None of these falls on a multiple of 1024 samples, the length of an AAC frame: 0.5 s is
    // sample 24000, or 23.4 frames. A seek that merely stopped at a packet boundary would start at
    // the wrong sample.
    for (const double from : {0.5, 1.2, 2.25}) {
        SCOPED_TRACE(from);
        const std::vector<float> sought = samples(from);
        // Rounded rather than truncated, because a product such as 1.2 * 48000 may come out just
        // below 57600 and the comparison would then be one sample off.
        const auto offset = static_cast<std::size_t>(std::llround(from * 48000));
        // Equal lengths mean that the seek neither lost nor repeated a sample. It is asserted
        // because the loop below indexes the whole run by this offset.
        ASSERT_EQ(offset + sought.size(), whole.size());
        float largest = 0;
        for (std::size_t i = 0; i < sought.size(); ++i)
            largest = std::max(largest, std::abs(sought[i] - whole[offset + i]));
        EXPECT_LT(largest, 0.002f);   // the tone is 0.125
    }
}

// A recording keeps system audio and microphone as separate tracks; each must be readable.
TEST(MediaReader, ReadsTheSelectedAudioTrack)
{
    TempDir dir;
    const auto movie = dir / "two-tracks.mov";
    // Both inputs are mapped explicitly, as ffmpeg would otherwise keep only one audio stream. The
    // two tones differ in pitch, so the sound itself tells which track was read.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1",
                           "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=8000:duration=1",
                           "-map", "0:a", "-map", "1:a", "-c:a", "pcm_s16le", movie.string()}));
    // Ordinals count from 0 among the audio tracks.
    const struct {
        int ordinal;
        double frequency;
    } cases[] = {{0, 440}, {1, 1000}};
    for (const auto& c : cases) {
        auto reader = openOrFail(movie);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->selectAudioTrack(c.ordinal));
        ASSERT_TRUE(reader->setAudioOutput({8000, 1}));
        std::vector<float> samples;
        while (auto chunk = reader->readAudio()) {
            ASSERT_TRUE(chunk);
            if (!*chunk)
                break;
            samples.insert(samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
        }
        // One second at 8000 Hz is about 8000 samples. The check also catches a loop that an error
        // ended early, and keeps the division below from meeting an empty list.
        ASSERT_GT(samples.size(), 7000u) << c.ordinal;
        int rising = 0;
        // Counts the upward crossings of zero, one for each period. 440 of them in 8000 samples
        // give 440 * 8000 / 8000 = 440 Hz, and the tolerance covers periods cut off at the ends.
        for (std::size_t i = 1; i < samples.size(); ++i)
            rising += samples[i - 1] < 0 && samples[i] >= 0;
        EXPECT_NEAR(rising * 8000.0 / samples.size(), c.frequency, 10) << c.ordinal;
    }

    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);
    // With two tracks, 2 is just past the last. Both refusals must leave the reader usable, as the
    // read that follows shows.
    EXPECT_FALSE(reader->selectAudioTrack(2));
    EXPECT_FALSE(reader->selectAudioTrack(-1));
    // Reading fixes the track. Without a choice it is the first one, so afterwards track 1 is
    // refused while asking again for track 0 still succeeds.
    ASSERT_TRUE(reader->readAudio());
    EXPECT_FALSE(reader->selectAudioTrack(1));
    EXPECT_TRUE(reader->selectAudioTrack(0));
}

namespace {

// Bytes this process has asked of read() so far.
long long bytesReadSoFar()
{
    // Linux lists its counters here as pairs of a name and a number. rchar counts bytes returned
    // by read calls even when they come from the page cache, so the result does not depend on
    // whether the file was cached. It gives -1 when the counter can't be read.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

} // namespace

// Sound and picture are interleaved in the file, so a reader that fetched each packet and dropped
// the unwanted ones would read nearly all of it.
TEST(MediaReader, ReadingTheSoundPassesOverThePicturesData)
{
    TempDir dir;
    const auto movie = dir / "big-picture.mov";
    // Lossless noise makes megabytes of picture beside a few kilobytes of sound.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "nullsrc=s=640x360:r=30:d=2,geq=random(1)*255:128:128",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2",
                           "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
                           movie.string()}));
    const auto fileBytes = static_cast<long long>(std::filesystem::file_size(movie));
    // Makes sure the encoder really produced a large picture track, without which the limit at the
    // end would prove nothing.
    ASSERT_GT(fileBytes, 4'000'000);

    auto reader = openOrFail(movie);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->setAudioOutput({8000, 1}));
    // Taken after opening, so that what the reader needs to examine the file is not counted, only
    // what reading the sound costs.
    const long long before = bytesReadSoFar();
    ASSERT_GE(before, 0);
    std::size_t samples = 0;
    while (auto chunk = reader->readAudio()) {
        ASSERT_TRUE(chunk);
        if (!*chunk)
            break;
        samples += (*chunk)->samples.size();
    }
    // Confirms that the sound was read in full, two seconds at 8000 Hz. Otherwise a reader that
    // stopped early would pass the byte limit easily.
    EXPECT_NEAR(static_cast<double>(samples), 16000, 200);
    // The sound itself is about 32000 bytes, 16000 samples of two bytes, while a quarter of the
    // file is more than a million. The margin leaves room for buffering ahead.
    EXPECT_LT(bytesReadSoFar() - before, fileBytes / 4);
}

// The error keeps the file and the message apart, and description() joins them with a colon. The
// cases are a missing file, one that is not media, and requests the opened file can't meet.
TEST(MediaReader, ErrorsNameTheFileAndTheCause)
{
    TempDir dir;
    const auto missing = dir / "missing.mov";
    const auto text = dir / "notes.mov";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the reader opens it.
    std::ofstream(text) << "not a movie";
    const auto audio = dir / "tone.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", audio.string()}));

    auto missingReader = MediaReader::open(missing);
    ASSERT_FALSE(missingReader);
    EXPECT_EQ(missingReader.error().file, missing.string());
    EXPECT_EQ(missingReader.error().message, "Could not open: No such file or directory");
    EXPECT_EQ(missingReader.error().description(), missing.string() + ": Could not open: No such file or directory");

    auto textReader = MediaReader::open(text);
    ASSERT_FALSE(textReader);
    EXPECT_EQ(textReader.error().file, text.string());
    // The .mov extension does not help: the contents decide, and the cause is FFmpeg's own wording
    // for invalid data.
    EXPECT_EQ(textReader.error().message, "Could not open: Invalid data found when processing input");

    auto audioOnly = openOrFail(audio);
    ASSERT_TRUE(audioOnly);
    // A file with sound only opens normally. Asking it for a frame is an error rather than an
    // empty result, so a caller can tell a missing track from the end of one.
    auto frame = audioOnly->readVideoFrame();
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().message, "No video track");
    EXPECT_FALSE(audioOnly->setVideoOutput({QSize(10, 10), FrameOrientation::upright}));
    // A sample rate of 0 is refused when it is set, before any audio is read.
    EXPECT_FALSE(audioOnly->setAudioOutput({0, 1}));
}

TEST(MediaReader, FitsSizesInsideBoundsWithoutEnlarging)
{
    struct Case {
        const char* name;
        QSize source, bounds, expected;
    };
    // The smaller of the two scales wins: 1080x1920 into 320x180 scales by 180/1920, giving 101.25
    // and so 101 by 180. A bound of 0 leaves that side free: 1920 * 288 / 1080 = 512. The strip
    // scales by 1/40, which would make its height 0.05, and is kept at 1.
    const Case cases[] = {
        {"landscape into its own shape", {1920, 1080}, {320, 180}, {320, 180}},
        {"portrait keeps its shape", {1080, 1920}, {320, 180}, {101, 180}},
        {"never enlarged", {160, 90}, {320, 180}, {160, 90}},
        {"height only", {1920, 1080}, {0, 288}, {512, 288}},
        {"a thin strip keeps one pixel", {4000, 2}, {100, 100}, {100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fittedSize(c.source, c.bounds), c.expected);
    }
}

// Frames decoded without their pictures convert later to what reading them would have
// given, in any order; a converter reuses only pictures no one holds, so a picture still in
// use keeps its pixels while later frames are converted.
TEST(MediaReader, DecodedFramesConvertLaterAndHeldPicturesKeepTheirPixels)
{
    TempDir dir;
    const auto path = dir / "rgb.mp4";
    ASSERT_TRUE(makeRedGreenBlueMovie(path));
    auto reader = openOrFail(path);
    ASSERT_TRUE(reader);
    const std::vector<DecodedVideoFrame> decoded = decodedFrames(*reader);
    // Also guards the fixed indices used below, the highest of which is 63.
    ASSERT_EQ(decoded.size(), 75u);
    EXPECT_NEAR(decoded[30].time.seconds(), 1.2, 1e-9);

    // The converter is separate from the reader and gets only decoded frames, so conversion can
    // happen after the reader has moved on to its end.
    VideoFrameConverter converter(path);
    auto red = converter.convert(decoded[10]);
    ASSERT_TRUE(red);
    // Copying a QImage shares its pixels. Once the result is cleared on the next line, this copy
    // is the caller's only claim on them, and the converter has to notice it before reusing the
    // picture.
    const QImage held = red->image;
    red = {};
    for (std::size_t i : {60u, 35u, 61u, 62u, 63u, 35u, 36u}) {   // blue, green; one asked twice in a row
        auto later = converter.convert(decoded[i]);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->time.seconds(), decoded[i].time.seconds());
        const Bgra pixel = middlePixel(later->image);
        // Frames from 50 on are blue and the others in this list, 35 and 36, are green. Neither
        // has red, so a leftover of the first picture would show.
        EXPECT_GT(i >= 50 ? pixel.b : pixel.g, 200) << i;
        EXPECT_LT(pixel.r, 60) << i;
    }
    // Looked at only after all the later conversions, when a picture reused too early would have
    // turned green or blue.
    const Bgra kept = middlePixel(held);
    EXPECT_GT(kept.r, 200);
    EXPECT_LT(kept.g, 60);
    EXPECT_LT(kept.b, 60);
    EXPECT_EQ(held.format(), QImage::Format_ARGB32_Premultiplied);
}

// A converter given where its pictures come from converts into those, the same pixels as
// one that keeps its own, and keeps none of them idle: once the caller and the converter
// (which holds its last result) let go, every picture has gone back. Nothing is written past
// the room the converter asked for after the last row.
TEST(MediaReader, AConverterGivenItsPicturesWritesIntoThemAndKeepsNone)
{
    TempDir dir;
    const auto path = dir / "rgb.mp4";
    ASSERT_TRUE(makeRedGreenBlueMovie(path));
    auto reader = openOrFail(path);
    ASSERT_TRUE(reader);
    // Both converters below take their frames from this one list, so any difference between their
    // pictures comes from the conversion and not from decoding.
    const std::vector<DecodedVideoFrame> decoded = decodedFrames(*reader);
    ASSERT_EQ(decoded.size(), 75u);

    constexpr std::size_t kGuardBytes = 4096;
    constexpr std::uint8_t kUntouched = 0xA5;
    struct Given {
        std::vector<std::uint8_t> bytes;   // the picture, the room asked for and a guard
        std::size_t pictureBytes = 0;
    };
    // Shares ownership of each buffer, so the bytes outlive the images made over them and the
    // guards can still be examined at the end.
    std::vector<std::shared_ptr<Given>> given;
    // Counts the pictures handed out and not yet returned. It is declared before the converters,
    // because the images they hold decrease it when they are released.
    int live = 0;
    VideoFrameConverter::PictureSource source = [&](QSize size, QImage::Format format, std::size_t spill) {
        EXPECT_GE(spill, kScalerSpillBytes);
        auto made = std::make_shared<Given>();
        // Four bytes a pixel with no padding between rows, matching the stride given to the image:
        // 160 * 4 * 90 = 57600 bytes.
        made->pictureBytes = static_cast<std::size_t>(size.width()) * 4 * static_cast<std::size_t>(size.height());
        // The spill directly follows the picture and may be overwritten. Only the guard behind it
        // has to keep its value.
        made->bytes.assign(made->pictureBytes + spill + kGuardBytes, kUntouched);
        given.push_back(made);
        ++live;
        // QImage takes a plain function and a void pointer for cleanup, so what the function needs
        // travels in this allocation. It belongs to the image and is deleted when the last copy of
        // that image goes.
        auto* holder = new std::pair<std::shared_ptr<Given>, int*>(made, &live);
        return QImage(made->bytes.data(), size.width(), size.height(), size.width() * 4, format,
                      [](void* held) {
                          auto* pair = static_cast<std::pair<std::shared_ptr<Given>, int*>*>(held);
                          --*pair->second;
                          delete pair;
                      },
                      holder);
    };
    {
        // Both converters live in an inner scope, so that their destruction, which lets go of the
        // last result, comes before the final count.
        VideoFrameConverter own(path);
        VideoFrameConverter sourced(path, source);
        const std::size_t frames[] = {10, 60, 35, 35, 61, 74, 0};   // one asked twice in a row
        for (const std::size_t i : frames) {
            SCOPED_TRACE(i);
            auto expected = own.convert(decoded[i]);
            auto converted = sourced.convert(decoded[i]);
            ASSERT_TRUE(expected && converted);
            EXPECT_EQ(converted->time.seconds(), decoded[i].time.seconds());
            EXPECT_EQ(converted->image, expected->image);
            // constBits() reads the address without detaching. bits() on a shared image would
            // first copy the pixels and so return another address.
            EXPECT_EQ(converted->image.constBits(), given.back()->bytes.data()) << "converted into the given picture";
            // By the time a new picture is handed back, the converter must have let go of the one
            // before. The result and the converter share one picture, which counts once.
            EXPECT_LE(live, 1);
        }
        // Seven requests make six pictures, because the second request for frame 35 returns the
        // result the converter still holds.
        EXPECT_EQ(given.size(), std::size(frames) - 1) << "the frame asked twice in a row is converted once";
        EXPECT_EQ(live, 1) << "the converter's last result";
    }
    EXPECT_EQ(live, 0);
    for (const auto& picture : given) {
        // The guard is the last 4096 bytes of each buffer, after the picture and the spill, so a
        // changed byte there means a write past the room asked for.
        const auto guard = picture->bytes.end() - static_cast<std::ptrdiff_t>(kGuardBytes);
        EXPECT_TRUE(std::all_of(guard, picture->bytes.end(), [](std::uint8_t b) { return b == kUntouched; }));
    }
}

// Only a regular file is handed to FFmpeg: a FIFO no one writes would hold the open for
// ever, a device would be read without end. A link is followed to what it names.
TEST(MediaReader, OnlyARegularFileIsOpened)
{
    TempDir dir;
    const auto movie = dir / "movie.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=30:d=1", "-f", "lavfi", "-i", "sine=duration=1",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-shortest", movie.string()}));
    // No process opens the FIFO for writing, so a plain blocking open for reading would never
    // return and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo.mov").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "fifo.mov", dir / "link-to-fifo.mov");
    std::filesystem::create_directory(dir / "folder.mov");
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    const Case refused[] = {
        {"a FIFO", dir / "fifo.mov"},
        {"a link to a FIFO", dir / "link-to-fifo.mov"},
        {"a folder", dir / "folder.mov"},
        {"a device", "/dev/zero"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto reader = MediaReader::open(c.file);
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error().description(), c.file.string() + ": Not a regular file");
        // The remuxer of the export opens its segments and sound files the same way.
        const auto output = dir / "joined.mov";
        // The file is tried first as the movie segment and then, beside a good movie, as the
        // sound. Each path has to refuse it with the same words as the reader.
        const auto segment = remuxMovie({output, MovieContainer::quickTime, {c.file}, true, {}, 192000}, {});
        ASSERT_FALSE(segment);
        EXPECT_EQ(segment.error().description(), c.file.string() + ": Not a regular file");
        const auto sound = remuxMovie({output, MovieContainer::quickTime, {movie}, false, {{c.file}}, 192000}, {});
        ASSERT_FALSE(sound);
        EXPECT_EQ(sound.error().description(), c.file.string() + ": Not a regular file");
        // A refused export must leave no output behind. The cases share one output name, so a
        // leftover from any of them would be caught.
        EXPECT_FALSE(std::filesystem::exists(output));
    }

    // A link to a movie reads as the movie: its tracks, a seek and its frames.
    std::filesystem::create_symlink(movie, dir / "link.mov");
    auto linked = openOrFail(dir / "link.mov");
    ASSERT_TRUE(linked);
    // The reader reports the path it was given, not the target of the link.
    EXPECT_EQ(linked->path(), dir / "link.mov");
    ASSERT_TRUE(linked->videoTrack());
    ASSERT_TRUE(linked->audioTrack());
    EXPECT_NEAR(linked->duration()->seconds(), 1.0, 0.05);
    auto frame = linked->videoFrameAt(MediaTimestamp::fromSeconds(0.5));
    ASSERT_TRUE(frame && *frame);
    // At 30 frames a second a frame starts at or very near 0.5 s, and one frame's length is
    // allowed either way.
    EXPECT_NEAR((*frame)->time.seconds(), 0.5, 1.0 / 30);
    EXPECT_TRUE(remuxMovie({dir / "copied.mov", MovieContainer::quickTime, {dir / "link.mov"}, true, {}, 192000}, {}));
}

// A converted frame is said to be opaque only when its picture is YUV or grey, whose
// conversion writes every alpha as 255, turned or scaled alike; then every pixel is. A
// picture with alpha, or an RGB one with a padding byte, is left for its user to look at.
TEST(MediaReader, SaysAFrameIsOpaqueOnlyWhenItsPictureHasNoAlphaToCarry)
{
    TempDir dir;
    // Builds a full ffmpeg command from the encoding options. They all share one source of 10
    // frames a second for half a second, which is where the five frames expected below come from.
    const auto encoded = [&](std::vector<std::string> encode, const std::string& file) {
        std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc2=s=64x36:r=10:d=0.5"};
        arguments.insert(arguments.end(), encode.begin(), encode.end());
        arguments.push_back((dir / file).string());
        return arguments;
    };
    struct Case {
        const char* name;
        std::vector<std::string> ffmpeg;
        std::string file;
        VideoOutput output;
        bool opaque;
    };
    // The order matters: the turned movie is copied from yuv.mp4, which the first case writes. The
    // commands are only put together here and run one by one in the loop.
    const Case cases[] = {
        {"H.264 4:2:0", encoded({"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "yuv.mp4"), "yuv.mp4", {}, true},
        {"H.264 4:4:4 scaled", encoded({"-c:v", "libx264", "-pix_fmt", "yuv444p"}, "yuv444.mp4"), "yuv444.mp4",
         {QSize(40, 30)}, true},
        {"H.264 turned a quarter",
         {"-i", (dir / "yuv.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", (dir / "turned.mov").string()},
         "turned.mov", {}, true},
        {"grey", encoded({"-c:v", "ffv1", "-pix_fmt", "gray"}, "grey.mkv"), "grey.mkv", {}, true},
        {"RGBA", encoded({"-vf", "format=rgba,colorchannelmixer=aa=0.5", "-c:v", "png"}, "rgba.mov"), "rgba.mov", {},
         false},
        {"RGB with a padding byte", encoded({"-c:v", "rawvideo", "-pix_fmt", "bgr0"}, "bgr0.nut"), "bgr0.nut", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runFfmpeg(c.ffmpeg));
        auto reader = openOrFail(dir / c.file);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->setVideoOutput(c.output));
        int frames = 0;
        int transparent = 0;
        for (;;) {
            auto frame = reader->readVideoFrame();
            ASSERT_TRUE(frame) << frame.error().description();
            if (!*frame)
                break;
            ++frames;
            EXPECT_EQ((*frame)->opaque, c.opaque);
            const QImage& image = (*frame)->image;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    transparent += qAlpha(image.pixel(x, y)) < 255 ? 1 : 0;
        }
        EXPECT_EQ(frames, 5);
        if (c.opaque) {
            EXPECT_EQ(transparent, 0);
        }
        if (c.file == "turned.mov") {
            EXPECT_EQ(reader->videoTrack()->rotationDegrees, 270);
        }
    }
    // And the alpha of one that is not opaque comes through.
    auto rgba = openOrFail(dir / "rgba.mov");
    ASSERT_TRUE(rgba);
    auto frame = rgba->readVideoFrame();
    ASSERT_TRUE(frame && *frame);
    // The filter scales alpha by 0.5, and 255 * 0.5 = 127.5 may round either way.
    EXPECT_NEAR(qAlpha((*frame)->image.pixel(10, 10)), 128, 1);
}

// A decoded frame hands out its own planes only where a piece of them converts to the very
// bytes the reader's conversion of the whole picture gives there: 8-bit 4:2:0 in BT.601
// at limited range, even sides, upright at its own size.
TEST(MediaReader, DecodedFramesHandOutTheirPlanesOnlyWhereTheyConvertAsTheWholePicture)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> encode;
        std::optional<QSize> output;
        bool planes;
    };
    const Case cases[] = {
        {"4:2:0, untagged", {"-pix_fmt", "yuv420p"}, std::nullopt, true},
        {"4:2:0, tagged BT.601", {"-pix_fmt", "yuv420p", "-colorspace", "smpte170m"}, std::nullopt, true},
        {"asked at another size", {"-pix_fmt", "yuv420p"}, QSize(80, 44), false},
        {"tagged BT.709", {"-pix_fmt", "yuv420p", "-colorspace", "bt709"}, std::nullopt, false},
        {"full range", {"-pix_fmt", "yuvj420p"}, std::nullopt, false},
        {"4:4:4", {"-pix_fmt", "yuv444p"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".mov");
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=0.2", "-c:v", "libx264"};
        arguments.insert(arguments.end(), c.encode.begin(), c.encode.end());
        arguments.push_back(path.string());
        ASSERT_TRUE(runFfmpeg(arguments));
        auto reader = openOrFail(path);
        ASSERT_TRUE(reader);
        // An empty size keeps the movie's own. The output matters even though only decoding
        // follows, because a frame hands out its planes only if they match the picture this output
        // would give.
        ASSERT_TRUE(reader->setVideoOutput({c.output, FrameOrientation::upright}));
        auto decoded = reader->decodeVideoFrame();
        ASSERT_TRUE(decoded && *decoded);
        const std::optional<I420Planes> planes = (*decoded)->i420();
        // Having planes where none belong is as wrong as lacking them, since pieces converted from
        // them would differ in colour or size from the whole picture.
        ASSERT_EQ(planes.has_value(), c.planes);
        if (!planes)
            continue;
        EXPECT_EQ(planes->size, QSize(160, 90));
        VideoFrameConverter converter(path);
        auto whole = converter.convert(**decoded);
        ASSERT_TRUE(whole);
        // Pieces at even corners, one reaching the right and bottom edges: those pixels as
        // the whole picture has them, the others left as they were.
        QImage pieces(planes->size, QImage::Format_ARGB32_Premultiplied);
        // Marks every pixel beforehand, so that a write outside the requested pieces shows.
        pieces.fill(0x12345678);
        // Corners are even because one chroma sample covers 2x2 pixels. The last piece ends at 118
        // + 42 = 160 and 60 + 30 = 90, exactly the right and bottom edges.
        const QRect rects[] = {QRect(0, 0, 2, 2), QRect(34, 20, 46, 30), QRect(118, 60, 42, 30)};
        for (const QRect& rect : rects)
            planes->toBgra(rect, pieces);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x) {
                const bool inside = std::any_of(std::begin(rects), std::end(rects), [&](const QRect& r) { return r.contains(x, y); });
                // Asserted so that the first wrong pixel ends the test instead of reporting up to
                // 14400 of them.
                ASSERT_EQ(pieces.pixel(x, y), inside ? whole->image.pixel(x, y) : 0x12345678u) << x << "," << y;
            }
        // Spans of any start and length as samples, the planes' own, which give the whole
        // picture's colours.
        const std::pair<int, int> spans[] = {{0, 160}, {1, 37}, {33, 1}, {2, 0}, {127, 33}};
        // The first row, an odd one in the middle and the last. Rows 44 and 45 share chroma row
        // 22, and row 89 uses the last one, 44.
        for (const int y : {0, 45, 89}) {
            for (const auto& [x, count] : spans) {
                std::vector<std::uint32_t> samples(static_cast<std::size_t>(count));
                std::vector<std::uint32_t> colours(samples.size());
                planes->rowToYuva(y, x, count, samples.data());
                yuvaToBgra(samples.data(), count, colours.data());
                for (int i = 0; i < count; ++i) {
                    // A sample packs Y in the lowest byte, then U, then V, with 255 on top as
                    // alpha.
                    const std::uint32_t s = samples[static_cast<std::size_t>(i)];
                    const int column = x + i;
                    ASSERT_EQ(s & 0xff, planes->data[0][y * planes->strides[0] + column]) << column << "," << y;
                    // Row and column are halved before the stride is applied, so both pixels of a
                    // pair read one sample: row 45, column 37 uses chroma row 22, column 18.
                    // Chroma is repeated, not interpolated.
                    ASSERT_EQ((s >> 8) & 0xff, planes->data[1][y / 2 * planes->strides[1] + column / 2]);
                    ASSERT_EQ((s >> 16) & 0xff, planes->data[2][y / 2 * planes->strides[2] + column / 2]);
                    ASSERT_EQ(s >> 24, 255u);
                    // Closes the circle: samples taken from the planes and converted on their own
                    // must equal the converter's picture exactly, with no tolerance.
                    ASSERT_EQ(colours[static_cast<std::size_t>(i)], whole->image.pixel(column, y)) << column << "," << y;
                }
            }
        }
    }
}
