/*
 * Runs real audio files through the noise suppressor and measures what comes out. The inputs are
 * made with the sox and ffmpeg tools, so these must be installed; the output is decoded again or
 * probed for its format. The tests cover the gain at chosen frequencies, the unchanged length,
 * rate and channel count, an input without samples, and the error given for inputs or outputs that
 * cannot be used.
 */
#include "Effects/NoiseSuppressor.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Root mean square over samples from up to, but not including, to. The range must not be empty, or
// the division is 0 / 0 and gives not-a-number. The sum is kept in double so that thousands of
// small squares do not lose precision.
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

bool writeTone(const std::filesystem::path& path, double hz, double seconds, int rate, int channels)
{
    // Lowering the tone by 6 dB leaves headroom: even with the 2 dB gained at 3 kHz the result
    // stays about 4 dB under full scale.
    return runTool({"sox", "-r", std::to_string(rate), "-c", std::to_string(channels), "-n", "-b", "16", path.string(),
                    "synth", std::to_string(seconds), "sine", std::to_string(hz), "gain", "-6"});
}

}  // namespace

TEST(NoiseSuppressor, ShapesTonesAsItsBandsSay)
{
    // Expected: a 2nd-order Butterworth high-pass at 80 Hz (-3 dB there, -8.8 dB at 50 Hz),
    // plus a -4 dB shelf (about -3.9 dB at 50 and 80 Hz, its -2 dB midpoint at 200 Hz),
    // plus +2 dB at the 3 kHz peak, which fades to nearly nothing two octaves away.
    struct Case { double hz; double expectedDb; double toleranceDb; };
    // The expected values are sums of the parts above: at 50 Hz -8.8 - 3.9 = -12.7, at 80 Hz -3 -
    // 3.9 = -6.9. At 200 Hz the high-pass still takes about 0.1 dB on top of the shelf's 2 dB.
    const Case cases[] = {
        {50, -12.7, 0.4}, {80, -6.9, 0.3}, {200, -2.1, 0.3}, {1000, 0.0, 0.5}, {3000, 2.0, 0.2}, {12000, 0.0, 0.3},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        ASSERT_TRUE(writeTone(dir / "in.wav", c.hz, 0.6, 48000, 2));
        const auto processed = NoiseSuppressor::process(dir / "in.wav", dir / "out.wav");
        ASSERT_TRUE(processed) << processed.error().message();
        const std::vector<float> in = decodedAudio(dir / "in.wav", 0);
        const std::vector<float> out = decodedAudio(dir / "out.wav", 0);
        ASSERT_EQ(out.size(), in.size());
        // Skip the first 0.2 s while the filters settle.
        const double gainDb = 20 * std::log10(rms(out, 9600, out.size()) / rms(in, 9600, in.size()));
        EXPECT_NEAR(gainDb, c.expectedDb, c.toleranceDb);
    }
}

TEST(NoiseSuppressor, KeepsTheInputsLengthRateAndChannels)
{
    struct Case { const char* output; int rate; int channels; std::size_t frames; };
    // The single frame is the shortest input that is not empty, and 10000 = 2 × 4096 + 1808 ends
    // in a partly filled piece. A last piece that was dropped or padded would change the decoded
    // length.
    const Case cases[] = {
        {"out.wav", 44100, 1, 10000},   // two full pieces of 4,096 frames and one of 1,808
        {"out.caf", 48000, 2, 48000},
        {"out.wav", 16000, 1, 1},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Rate and channels before "-n": synth then makes exactly that many frames.
        ASSERT_TRUE(runTool({"sox", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels), "-n", "-b", "16",
                             (dir / "in.wav").string(), "synth", std::to_string(c.frames) + "s", "sine", "440",
                             "gain", "-6"}));
        // Checks the input itself first, so that a wrong length further down can only come from
        // the processing.
        ASSERT_EQ(decodedAudio(dir / "in.wav", 0).size(), c.frames);
        const auto processed = NoiseSuppressor::process(dir / "in.wav", dir / c.output);
        ASSERT_TRUE(processed) << processed.error().message();
        const auto probed = probeMovie(dir / c.output);
        ASSERT_TRUE(probed);
        ASSERT_EQ(probed->streams.size(), 1u);
        // The output is 32-bit float in both containers, although the input has 16 bits.
        EXPECT_EQ(probed->streams[0].codecName, "pcm_f32le");
        EXPECT_EQ(probed->streams[0].sampleRate, c.rate);
        EXPECT_EQ(probed->streams[0].channels, c.channels);
        EXPECT_EQ(decodedAudio(dir / c.output, 0).size(), c.frames);
    }
}

TEST(NoiseSuppressor, AnEmptyInputGivesAnEmptyOutputAndAnOldOutputIsReplaced)
{
    const TempDir dir;
    ASSERT_TRUE(runTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", (dir / "empty.wav").string(), "trim", "0", "0"}));
    {
        // The inner block closes the stream, and so writes out the full 1 MiB, before the
        // suppressor opens the same path.
        std::ofstream old(dir / "out.wav", std::ios::binary);
        old << std::string(1 << 20, 'x');
    }
    const auto processed = NoiseSuppressor::process(dir / "empty.wav", dir / "out.wav");
    ASSERT_TRUE(processed) << processed.error().message();
    const auto probed = probeMovie(dir / "out.wav");
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 1u);
    EXPECT_EQ(probed->streams[0].sampleRate, 44100);
    // A header alone takes far less than 1000 bytes, so any larger size would mean that part of
    // the old file was left behind.
    EXPECT_LT(std::filesystem::file_size(dir / "out.wav"), 1000u);
    EXPECT_TRUE(decodedAudio(dir / "out.wav", 0).empty());
}

TEST(NoiseSuppressor, FailuresCarryTheirDescriptions)
{
    const TempDir dir;
    {
        std::ofstream text(dir / "notes.wav");
        text << "these are not samples";
    }
    // Holds a video stream and no sound, so the file can be opened but has nothing to process.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10", "-t", "0.5", "-c:v", "libx264",
                           (dir / "silent.mov").string()}));
    ASSERT_TRUE(writeTone(dir / "tone.wav", 440, 0.2, 44100, 1));
    // At 4000 Hz the highest frequency a file can hold is 2000 Hz, below the 3 kHz peak, so that
    // filter cannot be set up.
    ASSERT_TRUE(writeTone(dir / "low-rate.wav", 440, 0.2, 4000, 1));

    struct Case { const char* name; std::filesystem::path input; std::filesystem::path output; NoiseSuppressorError::Code code; std::string prefix; };
    const Case cases[] = {
        {"missing input", dir / "nothing.wav", dir / "out.wav", NoiseSuppressorError::Code::missingInput,
         "Noise suppressor: input file does not exist."},
        {"not audio", dir / "notes.wav", dir / "out.wav", NoiseSuppressorError::Code::unreadableInput,
         "Noise suppressor: input file is not readable \u2014 " + (dir / "notes.wav").string() + ": "},
        {"no audio track", dir / "silent.mov", dir / "out.wav", NoiseSuppressorError::Code::unreadableInput,
         "Noise suppressor: input file is not readable \u2014 "},
        {"presence band above the input's range", dir / "low-rate.wav", dir / "out.wav",
         NoiseSuppressorError::Code::engineSetupFailed, "Noise suppressor: audio engine setup failed \u2014 "},
        {"output folder missing", dir / "tone.wav", dir / "missing" / "out.wav", NoiseSuppressorError::Code::writeFailed,
         "Noise suppressor: failed to write output \u2014 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto processed = NoiseSuppressor::process(c.input, c.output);
        ASSERT_FALSE(processed);
        EXPECT_EQ(processed.error().code, c.code);
        // rfind with position 0 matches only at the start. The rest of the message may carry
        // details that vary between systems and library versions, so it is left unchecked.
        EXPECT_EQ(processed.error().message().rfind(c.prefix, 0), 0u) << processed.error().message();
    }
}
