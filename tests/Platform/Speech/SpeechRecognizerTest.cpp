/*
 * Runs the speech recogniser with the installed model on synthesised speech and on silence, and
 * checks its failures. One utterance goes through begin(), feed() in pieces and finish(), which
 * recognize() wraps for the tests that expect success. Timings are checked in seconds from the
 * first sample fed, and errors by their code and text. The speech test also needs the sox tool.
 */
#include "Platform/Speech/SpeechRecognizer.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The words of all segments in order, with one space between segments and none in front, ready to
// compare with the spoken sentence.
std::string joined(const std::vector<RecognizedSegment>& segments)
{
    std::string text;
    for (const auto& segment : segments)
        text += (text.empty() ? "" : " ") + segment.text;
    return text;
}

// Runs one whole utterance and leaves the recogniser ready for another. A failing step is recorded
// by its EXPECT and the result is then an empty list, so an empty list alone does not prove that
// recognition worked.
std::vector<RecognizedSegment> recognize(SpeechRecognizer& recognizer, const std::vector<float>& samples)
{
    EXPECT_TRUE(recognizer.begin());
    // Pieces of a quarter second, as a decoder loop hands them over.
    for (std::size_t at = 0; at < samples.size(); at += 4000) {
        // The last piece may be shorter: 10,000 samples go in as 4000, 4000 and 2000. Without the
        // minimum, subspan() would reach past the end.
        const std::size_t count = std::min<std::size_t>(4000, samples.size() - at);
        EXPECT_TRUE(recognizer.feed(std::span(samples).subspan(at, count)));
    }
    auto segments = recognizer.finish();
    EXPECT_TRUE(segments) << (segments ? "" : segments.error().detail);
    return segments ? *segments : std::vector<RecognizedSegment>{};
}

}  // namespace

TEST(SpeechRecognizer, RecognisesSpokenWordsWithTimingsInsideTheSpeech)
{
    const TempDir dir;
    const std::string sentence = "please open the file and start recording now";
    ASSERT_TRUE(writeSpokenWav(sentence, dir / "speech.wav"));
    // A second of silence before the speech shows that timings count from the first sample.
    ASSERT_TRUE(runTool({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "pause.wav").string(), "trim", "0", "1"}));
    ASSERT_TRUE(runTool({"sox", (dir / "pause.wav").string(), (dir / "speech.wav").string(), (dir / "both.wav").string()}));
    const std::vector<float> samples = readSamples16kMono(dir / "both.wav");
    // More than the one second of pause at 16 kHz, so some speech did follow it.
    ASSERT_GT(samples.size(), 16000u);
    const double total = static_cast<double>(samples.size()) / SpeechRecognizer::sampleRate;

    auto recognizer = SpeechRecognizer::create(SpeechModel::installed());
    ASSERT_TRUE(recognizer) << recognizer.error().detail;
    const auto segments = recognize(**recognizer, samples);

    // The sentence has eight words: one wrong word is a rate of 0.125 and passes, two make 0.25
    // and fail.
    EXPECT_LE(wordErrorRate(sentence, joined(segments)), 0.2) << joined(segments);
    ASSERT_FALSE(segments.empty());
    EXPECT_GE(segments.front().timestamp, 1.0);
    double previousStart = 0;
    for (const auto& segment : segments) {
        SCOPED_TRACE(segment.text);
        // Starts must strictly increase, so two segments may not share a timestamp.
        EXPECT_GT(segment.timestamp, previousStart);
        EXPECT_GT(segment.duration, 0.0);
        // A hundredth of a second is allowed for rounding at the end of the recording.
        EXPECT_LE(segment.timestamp + segment.duration, total + 0.01);
        EXPECT_EQ(segment.text.find('('), std::string::npos);
        previousStart = segment.timestamp;
    }

    // The recogniser is reusable: a second utterance starts its clock again.
    const auto again = recognize(**recognizer, readSamples16kMono(dir / "speech.wav"));
    ASSERT_FALSE(again.empty());
    // Without the pause the first word falls inside the first second; a clock carried over from
    // the first utterance would put it later.
    EXPECT_LT(again.front().timestamp, 1.0);
    EXPECT_EQ(joined(again), joined(segments));
}

TEST(SpeechRecognizer, SilenceGivesNoWords)
{
    auto recognizer = SpeechRecognizer::create(SpeechModel::installed());
    ASSERT_TRUE(recognizer) << recognizer.error().detail;
    // Two seconds of zeros. A failed run would give an empty list too, but recognize() reports
    // that itself.
    EXPECT_EQ(recognize(**recognizer, std::vector<float>(32000, 0.0f)), std::vector<RecognizedSegment>{});
}

TEST(SpeechRecognizer, AMissingModelPartIsUnavailableAndNamed)
{
    const TempDir dir;
    const SpeechModel installed = SpeechModel::installed();
    struct Case { const char* name; SpeechModel model; std::filesystem::path missing; };
    // Each case swaps one part for a path that does not exist in the fresh folder and keeps the
    // other two installed, so the error can only concern that part.
    const Case cases[] = {
        {"acoustic model", {dir / "en-us", installed.languageModel, installed.dictionary, "en"}, dir / "en-us"},
        {"language model", {installed.acousticModel, dir / "x.lm.bin", installed.dictionary, "en"}, dir / "x.lm.bin"},
        {"dictionary", {installed.acousticModel, installed.languageModel, dir / "x.dict", "en"}, dir / "x.dict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto recognizer = SpeechRecognizer::create(c.model);
        ASSERT_FALSE(recognizer);
        EXPECT_EQ(recognizer.error().code, SpeechRecognizerError::Code::unavailable);
        EXPECT_NE(recognizer.error().detail.find(c.missing.string()), std::string::npos) << recognizer.error().detail;
    }
}

TEST(SpeechRecognizer, FeedingWithoutAnUtteranceFails)
{
    auto recognizer = SpeechRecognizer::create(SpeechModel::installed());
    ASSERT_TRUE(recognizer);
    const std::vector<float> samples(1600, 0.0f);
    // No begin() came first, so both calls must report failure.
    EXPECT_FALSE((*recognizer)->feed(samples));
    EXPECT_FALSE((*recognizer)->finish());
}

TEST(SpeechModel, SupportsLocalesOfItsLanguage)
{
    struct Case { const char* locale; bool supported; };
    // Case, region and encoding do not matter, and C and POSIX count as English. The language part
    // must match as a whole: "eng" is refused although it starts with "en", and so is an empty
    // locale.
    const Case cases[] = {
        {"en", true}, {"en-US", true}, {"en_GB.UTF-8", true}, {"EN-us", true}, {"C", true}, {"POSIX", true},
        {"C.UTF-8", true}, {"de-DE", false}, {"fr_FR.UTF-8", false}, {"eng", false}, {"", false},
    };
    const SpeechModel model = SpeechModel::installed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(model.supports(c.locale), c.supported);
    }
}
