/*
 * Runs real recordings through the bridge and the device's own recogniser, then checks which words
 * come back and when. Each test first writes a movie into the fixture's temporary folder and hands
 * it to generate(), and wordsOf() and textOf() flatten the returned track for comparison. Speech
 * is held to its spoken text and timing within tolerances, while sound without speech must yield
 * no captions at all.
 */
#include "TestSupport/CoreApplication.h"
#include "Ecosystem/VelnorBridge.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/TempDir.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace {

// A caption whose words are absent adds nothing here, so text that carries no word timings is not
// counted as heard.
std::vector<CaptionWord> wordsOf(const CaptionsTrack& track)
{
    std::vector<CaptionWord> words;
    for (const Caption& caption : track.captions)
        for (const CaptionWord& word : caption.words.value_or(std::vector<CaptionWord>{}))
            words.push_back(word);
    return words;
}

std::string textOf(const std::vector<CaptionWord>& words)
{
    std::string text;
    for (const CaptionWord& word : words)
        text += (text.empty() ? "" : " ") + word.text;
    return text;
}

// The bridge as the inspector's Generate Captions calls it, with the device's own recogniser
// and nothing listening where Carrowen would: only what this machine hears comes back.
class VelnorBridgeSpeechTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    CaptionsTrack generate(const std::filesystem::path& movie)
    {
        // Listening without naming a port lets the system choose a free one; closing the probe
        // then leaves that port without a listener, so a request to it cannot supply any words.
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
        VelnorBridge::Options options;
        options.carrowenPort = probe.serverPort();
        probe.close();
        VelnorBridge bridge(options);
        return QCoro::waitFor(bridge.generateCaptions(movie));
    }

    TempDir dir;
};

}  // namespace

TEST_F(VelnorBridgeSpeechTest, SentencesInTwoVoicesBetweenSilenceAndToneAreHeardWhereTheyWereSaid)
{
    const auto spoken = writeSpeechMovie(dir / "speech.mov", sentencesBetweenSilenceAndTone());
    ASSERT_TRUE(spoken);
    std::string reference;
    for (const SpokenStretch& stretch : *spoken)
        reference += (reference.empty() ? "" : " ") + stretch.text;

    const std::vector<CaptionWord> words = wordsOf(generate(dir / "speech.mov"));

    const std::string heard = textOf(words);
    // A share of wrong words is allowed because recognition is not exact: with a reference of 20
    // words, up to 5 errors pass.
    EXPECT_LE(wordErrorRate(reference, heard), 0.25) << heard;
    // Every word lies in a sentence's stretch; each sentence's first word starts where it
    // began and its last word ends where it ended.
    constexpr double kSlack = 0.3;
    for (const CaptionWord& word : words) {
        // A stretch from 2.0 s to 4.0 s accepts a word that starts at 1.7 s or later and ends by
        // 4.3 s.
        const bool inside = std::any_of(spoken->begin(), spoken->end(), [&](const SpokenStretch& stretch) {
            return word.start.seconds >= stretch.start - kSlack && word.endTime().seconds <= stretch.end + kSlack;
        });
        EXPECT_TRUE(inside) << word.text << " at " << word.start.seconds;
    }
    for (const SpokenStretch& stretch : *spoken) {
        SCOPED_TRACE(stretch.text);
        std::vector<CaptionWord> within;
        std::copy_if(words.begin(), words.end(), std::back_inserter(within), [&](const CaptionWord& word) {
            return word.start.seconds >= stretch.start - kSlack && word.endTime().seconds <= stretch.end + kSlack;
        });
        // Ends the test when the stretch caught no word, since front() and back() on an empty
        // vector are undefined.
        ASSERT_FALSE(within.empty());
        EXPECT_NEAR(within.front().start.seconds, stretch.start, kSlack);
        EXPECT_NEAR(within.back().endTime().seconds, stretch.end, kSlack);
    }

    // The local automation interface's road hands the same file to the same recogniser.
    const auto direct = LocalWhisper::shared().transcribe(dir / "speech.mov").result();
    ASSERT_TRUE(direct) << direct.error().message();
    // Both runs take the same file, so their texts must match exactly, with no error allowance.
    EXPECT_EQ(textOf(wordsOf(*direct)), heard);
}

TEST_F(VelnorBridgeSpeechTest, SoundWithoutSpeechGivesNoCaptions)
{
    using S = SoundStretch;
    struct Case { const char* name; std::vector<SoundStretch> sound; };
    const Case cases[] = {
        {"a 1 kHz tone", {S::tone(8.0)}},
        {"silence", {S::silence(8.0)}},
        {"tones between silences", {S::silence(1.0), S::tone(2.0), S::silence(1.0), S::tone(2.0), S::silence(1.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSpeechMovie(dir / "sound.mov", c.sound));
        const CaptionsTrack track = generate(dir / "sound.mov");
        EXPECT_TRUE(track.captions.empty()) << textOf(wordsOf(track));
    }
}
