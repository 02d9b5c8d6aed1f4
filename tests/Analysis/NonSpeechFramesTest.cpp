/*
 * Checks that audio frames are flagged true when they hold no speech, first on tones, silence and
 * two synthesised voices, then on a hand-made frame list. Samples go through framesOf(), which
 * streams them into a detector, and the flags go to shareWithoutSpeech(), whose fraction must fall
 * between two bounds per case. The voices need the external programs flite and sox, and the first
 * test stops if a step that makes them fails.
 */
#include "Analysis/NonSpeechFrames.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::vector<float> sine(double frequency, double seconds, float amplitude = 0.5f)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * NonSpeechFrames::sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i)
                                                             / NonSpeechFrames::sampleRate));
    return samples;
}

// The default piece of 333 samples is no multiple of the 160-sample frame step, so windows
// straddle calls to feed() and the result must not depend on where the pieces are cut.
std::vector<bool> framesOf(const std::vector<float>& samples, std::size_t piece = 333)
{
    NonSpeechFrames frames;
    // The last piece may be shorter, and the min keeps subspan() from reaching past the end, which
    // would be undefined behaviour.
    for (std::size_t at = 0; at < samples.size(); at += piece)
        frames.feed(std::span<const float>(samples).subspan(at, std::min(piece, samples.size() - at)));
    return frames.finish();
}

double shareWithoutSpeech(const std::vector<bool>& frames, double from, double to)
{
    const auto first = static_cast<std::size_t>(from / NonSpeechFrames::frameSeconds);
    const auto last = std::min(frames.size(), static_cast<std::size_t>(to / NonSpeechFrames::frameSeconds));
    std::size_t without = 0;
    for (std::size_t i = first; i < last; ++i)
        without += frames[i] ? 1 : 0;
    // An empty range gives -1, which is below the lower bound in each case, so a clip that yields
    // no frames fails instead of passing as a share of 0.
    return last > first ? static_cast<double>(without) / static_cast<double>(last - first) : -1;
}

}  // namespace

TEST(NonSpeechFrames, MarksSteadyTonesAndSilenceButNotAVoice)
{
    const TempDir dir;
    ASSERT_TRUE(writeSpokenWav("please open the file and start recording now", dir / "kal.wav"));
    ASSERT_TRUE(runTool({"flite", "-voice", "slt", "-t", "the meeting starts at nine tomorrow morning", "-o",
                         (dir / "slt.flite.wav").string()}));
    ASSERT_TRUE(runTool({"sox", (dir / "slt.flite.wav").string(), "-r", "16000", "-c", "1", "-b", "16",
                         (dir / "slt.wav").string()}));
    std::vector<float> quietTone = sine(440, 2.0, 0.01f);
    std::vector<float> shortTone = sine(1000, 0.3);
    shortTone.resize(shortTone.size() + NonSpeechFrames::sampleRate / 10, 0.0f);   // room for its last window

    struct Case { const char* name; std::vector<float> samples; double from; double to; double least; double most; };
    const Case cases[] = {
        {"a 1 kHz tone", sine(1000, 2.0), 0, 1.9, 0.99, 1.0},
        {"a quiet 440 Hz tone", quietTone, 0, 1.9, 0.99, 1.0},
        {"digital silence", std::vector<float>(NonSpeechFrames::sampleRate, 0.0f), 0, 0.9, 1.0, 1.0},
        {"a beep shorter than half a second", shortTone, 0, 0.28, 0.0, 0.0},
        {"a low voice", readSamples16kMono(dir / "kal.wav"), 0, 2.5, 0.0, 0.2},
        {"a high voice", readSamples16kMono(dir / "slt.wav"), 0, 2.0, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.samples.empty());
        // A 2 s tone has 32000 samples, or 200 steps of 160. The last whole window of 512 starts
        // at step 196, so 197 frames come out, 3 fewer, which the tolerance of 3.5 allows.
        const std::vector<bool> frames = framesOf(c.samples);
        // One frame every 10 ms, but for the last 32 ms window that does not fit.
        EXPECT_NEAR(static_cast<double>(frames.size()), static_cast<double>(c.samples.size()) / 160, 3.5);
        const double share = shareWithoutSpeech(frames, c.from, c.to);
        EXPECT_GE(share, c.least);
        EXPECT_LE(share, c.most);
    }
}

TEST(NonSpeechFrames, AWordCountsAsWithoutSpeechWhenMostOfItIs)
{
    // Frames 0–9 speech, 10–29 without.
    std::vector<bool> frames(30, false);
    std::fill(frames.begin() + 10, frames.end(), true);
    struct Case { double start; double duration; bool expected; };
    // More than half of the frames must be without speech. 0.05 + 0.10 covers frames 5–14 with 5
    // of 10 flagged, a tie and so false, while 0.06 + 0.10 covers 6–15 with 6 of 10. For 0.25 +
    // 0.20 just 5 of 20 frames are flagged ones inside the list.
    const Case cases[] = {
        {0.00, 0.10, false}, {0.10, 0.20, true}, {0.05, 0.10, false}, {0.06, 0.10, true},
        {0.25, 0.20, false},   // half of it past the end, which counts as speech
        {0.15, 0.00, true},    // a word of no length looks at its one frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.duration);
        EXPECT_EQ(NonSpeechFrames::mostlyWithoutSpeech(frames, c.start, c.duration), c.expected);
    }
}
