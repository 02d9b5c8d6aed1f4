/*
 * Writes generated tones through the audio file writer and examines the finished files from
 * outside it, with a probe, a decoder and the media reader. Each successful write goes through
 * create, write and finish in that order, and the file is looked at only after finish. Float
 * formats must give back the very samples written, while AAC is held to its length and pitch. The
 * refusals are checked by their error message, and those of create also by the file they name.
 */
#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/MediaReader.h"

#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

// Interleaved stereo: a 440 Hz sine on the left, its negation on the right.
std::vector<float> stereoTone(std::size_t frames, int rate)
{
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float value = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate));
        samples[2 * i] = value;
        // The right sample is half the left one, peaking at 0.25 against 0.5, so a file with its
        // channels swapped would not compare equal.
        samples[2 * i + 1] = value * 0.5f;
    }
    return samples;
}

// Here piece counts samples, not frames: it must be above zero for the loop to advance, and a
// multiple of the channel count so that no write splits a frame. The last piece may be shorter:
// 96000 samples in pieces of 1554 make 61 full writes and one of 1206. The first failed write is
// returned at once, without finish.
Result<void, MediaError> writeInPieces(AudioFileWriter& writer, const std::vector<float>& samples, std::size_t piece)
{
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t count = std::min(piece, samples.size() - at);
        if (auto written = writer.write(std::span(samples).subspan(at, count)); !written)
            return written;
    }
    return writer.finish();
}

// Every sample of the file's first audio track, interleaved, at its own rate and channels.
std::vector<float> readBack(const std::filesystem::path& path)
{
    std::vector<float> samples;
    auto reader = MediaReader::open(path);
    if (!reader || !(*reader)->audioTrack())
        return samples;
    const MediaTrackInfo& track = *(*reader)->audioTrack();
    if (!(*reader)->setAudioOutput({track.sampleRate, track.channels}))
        return samples;
    // A failed read ends the loop just as the end of the file does, so a failure shows up as
    // missing samples in the caller's comparison.
    while (auto chunk = (*reader)->readAudio()) {
        if (!*chunk)
            break;
        samples.insert(samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
    }
    return samples;
}

}  // namespace

TEST(AudioFileWriter, WritesEachContainerWithItsCodecAndKeepsTheLength)
{
    // Where exact is set the samples are stored as 32-bit floats and must come back unchanged; AAC
    // is lossy, so equality cannot be asked of it.
    struct Case { const char* file; const char* codec; bool exact; };
    const Case cases[] = {
        {"out.wav", "pcm_f32le", true},
        {"out.caf", "pcm_f32le", true},
        {"out.mov", "pcm_f32le", true},
        {"out.m4a", "aac", false},
    };
    const TempDir dir;
    constexpr int rate = 48000;
    const std::vector<float> samples = stereoTone(48000, rate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto writer = AudioFileWriter::create(dir / c.file, {rate, 2});
        ASSERT_TRUE(writer) << writer.error().description();
        // Odd pieces, so the AAC path has to carry frames over between writes.
        ASSERT_TRUE(writeInPieces(**writer, samples, 2 * 777));

        const auto probed = probeMovie(dir / c.file);
        ASSERT_TRUE(probed);
        ASSERT_EQ(probed->streams.size(), 1u);
        EXPECT_EQ(probed->streams[0].codecName, c.codec);
        EXPECT_EQ(probed->streams[0].sampleRate, rate);
        EXPECT_EQ(probed->streams[0].channels, 2);
        if (c.exact) {
            EXPECT_EQ(readBack(dir / c.file), samples);
        } else {
            const std::vector<float> mono = decodedAudio(dir / c.file, 0);
            // AAC codes 1024 samples at a time, so the decoded length may differ by up to one such
            // block.
            EXPECT_NEAR(static_cast<double>(mono.size()), 48000.0, 1024.0);
            EXPECT_NEAR(dominantFrequency(mono, rate), 440.0, 5.0);
        }
    }
}

TEST(AudioFileWriter, AFileWithoutFramesIsValidAndEmpty)
{
    const TempDir dir;
    auto writer = AudioFileWriter::create(dir / "empty.wav", {44100, 1});
    ASSERT_TRUE(writer);
    // Calling finish with no write before it must still leave a file with one audio stream that
    // knows its rate.
    ASSERT_TRUE((*writer)->finish());
    const auto probed = probeMovie(dir / "empty.wav");
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 1u);
    EXPECT_EQ(probed->streams[0].sampleRate, 44100);
    EXPECT_TRUE(decodedAudio(dir / "empty.wav", 0).empty());
}

TEST(AudioFileWriter, ReplacesAnExistingFile)
{
    const TempDir dir;
    {
        std::ofstream old(dir / "out.wav", std::ios::binary);
        old << std::string(1 << 20, 'x');
    }
    auto writer = AudioFileWriter::create(dir / "out.wav", {44100, 2});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writeInPieces(**writer, stereoTone(1000, 44100), 4096));
    // The old file held 1 MiB. 1000 stereo frames of 4-byte floats take 8000 bytes, so the limit
    // leaves room for headers but not for remains of the old content.
    EXPECT_LT(std::filesystem::file_size(dir / "out.wav"), 10000u);
    EXPECT_EQ(decodedAudio(dir / "out.wav", 0).size(), 1000u);
}

TEST(AudioFileWriter, RefusesWhatItCannotWrite)
{
    const TempDir dir;
    struct Case { const char* name; std::filesystem::path path; AudioFileFormat format; const char* message; };
    const Case cases[] = {
        {"unknown extension", dir / "out.nothing", {44100, 1}, "No container for this file name"},
        {"missing folder", dir / "missing" / "out.wav", {44100, 1}, "Could not create the file"},
        {"no channels", dir / "out.wav", {44100, 0}, "Invalid audio format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto writer = AudioFileWriter::create(c.path, c.format);
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().file, c.path.string());
        // Finding the text at position 0 makes this a prefix test, so a message may go on with
        // further detail.
        EXPECT_EQ(writer.error().message.rfind(c.message, 0), 0u) << writer.error().message;
    }

    auto writer = AudioFileWriter::create(dir / "stereo.wav", {44100, 2});
    ASSERT_TRUE(writer);
    // Three samples over two channels are one and a half frames.
    const std::vector<float> halfFrame(3, 0.0f);
    const auto written = (*writer)->write(halfFrame);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "Audio written in partial frames");
}
