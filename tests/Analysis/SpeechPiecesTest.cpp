/*
 * Splits generated audio into pieces for speech recognition and merges the words found in them
 * back into one list. The audio is built from loud and quiet stretches, so the places where a cut
 * belongs are known in advance. Pieces are sample ranges with an exclusive end, and the tests
 * convert them to seconds by the recognizer's sample rate.
 */
#include "Analysis/SpeechPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int kRate = SpeechRecognizer::sampleRate;

// A loud stretch (a 300 Hz tone) or a quiet one (silence), in seconds.
struct LoudOrQuiet {
    bool loud;
    double seconds;
};

// Lays the stretches end to end as mono samples: a tone at half scale when loud, exact zeros when
// quiet.
std::vector<float> piecesAudioOf(const std::vector<LoudOrQuiet>& stretches)
{
    std::vector<float> samples;
    for (const LoudOrQuiet& stretch : stretches) {
        // Rounded rather than truncated, so a product just under a whole number does not lose a
        // sample.
        const auto count = static_cast<std::size_t>(std::llround(stretch.seconds * kRate));
        for (std::size_t i = 0; i < count; ++i)
            samples.push_back(stretch.loud ? 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 300 * i / kRate))
                                           : 0.0f);
    }
    return samples;
}

// The quiet stretches as [start, end) in seconds.
std::vector<std::pair<double, double>> quietStretchesOf(const std::vector<LoudOrQuiet>& stretches)
{
    std::vector<std::pair<double, double>> silences;
    double at = 0;
    for (const LoudOrQuiet& stretch : stretches) {
        if (!stretch.loud)
            silences.emplace_back(at, at + stretch.seconds);
        at += stretch.seconds;
    }
    return silences;
}

}  // namespace

// Each row must give pieces that join without gap or overlap, are never empty, stay within the
// bound and reach the last sample.
TEST(SpeechPieces, CutsInSilencesWithinTheBoundAndCoverTheWhole)
{
    struct Case {
        const char* name;
        std::vector<LoudOrQuiet> audio;
        double maxSeconds;
        double searchSeconds;
        std::size_t pieces;
        bool cutsInSilence;   // every cut lies in a quiet stretch
    };
    // Some counts also prove which pause was used. With pauses at 4.8 to 5.2 and 7.2 to 7.6 in
    // 13.6 s of audio, a cut in the first would leave at least 8.4 s, over the bound of 8, and
    // need a third piece; two pieces mean the second pause was taken. Twenty seconds need at least
    // three pieces of 8 s, with or without a pause.
    const Case cases[] = {
        {"no audio", {}, 8, 4, 0, true},
        {"shorter than the bound", {{true, 5}}, 8, 4, 1, true},
        {"exactly the bound", {{true, 8}}, 8, 4, 1, true},
        {"one pause in reach", {{true, 6}, {false, 0.5}, {true, 7.5}}, 8, 4, 2, true},
        {"the pause nearest the bound of two", {{true, 4.8}, {false, 0.4}, {true, 2}, {false, 0.4}, {true, 6}}, 8, 4, 2, true},
        {"a pause every 5 s", {{true, 4.6}, {false, 0.4}, {true, 4.6}, {false, 0.4}, {true, 4.6}, {false, 0.4},
                               {true, 4.6}, {false, 0.4}, {true, 4.6}}, 7, 4, 5, true},
        {"speech without a pause", {{true, 20}}, 8, 4, 3, false},
        {"silence only", {{false, 20}}, 8, 4, 3, true},
        {"a pause shorter than a window", {{true, 6}, {false, 0.1}, {true, 6}}, 8, 4, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = piecesAudioOf(c.audio);
        const std::vector<SpeechPiece> pieces = speechPieces(samples, c.maxSeconds, c.searchSeconds);
        ASSERT_EQ(pieces.size(), c.pieces);
        // End of the previous piece in samples, where the next one must begin.
        std::size_t covered = 0;
        for (const SpeechPiece& piece : pieces) {
            EXPECT_EQ(piece.begin, covered);
            EXPECT_GT(piece.end, piece.begin);
            EXPECT_LE(piece.end - piece.begin, static_cast<std::size_t>(c.maxSeconds * kRate));
            covered = piece.end;
        }
        EXPECT_EQ(covered, samples.size());
        if (!c.cutsInSilence)
            continue;
        const auto silences = quietStretchesOf(c.audio);
        // Skips the last piece, whose end is the end of the audio and not a cut. Adding to i
        // instead of subtracting from the size keeps the loop from wrapping around when there are
        // no pieces.
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const double cut = static_cast<double>(pieces[i].end) / kRate;
            EXPECT_TRUE(std::any_of(silences.begin(), silences.end(),
                                    [&](const auto& silence) { return silence.first < cut && cut < silence.second; }))
                << "cut at " << cut << " s";
        }
    }
}

TEST(SpeechPieces, TheCutTakesTheQuietestStretchNotTheFirst)
{
    // A soft murmur at 5 s and true silence at 6.5 s, both in reach of the 8 s bound.
    std::vector<float> samples = piecesAudioOf({{true, 5}, {false, 0.5}, {true, 1}, {false, 0.5}, {true, 5}});
    // Fills the first pause with a tone at 0.01, far below the 0.5 of the loud parts but not
    // silent.
    for (std::size_t i = 5 * kRate; i < static_cast<std::size_t>(5.5 * kRate); ++i)
        samples[i] = 0.01f * static_cast<float>(std::sin(2 * std::numbers::pi * 200 * i / kRate));
    const std::vector<SpeechPiece> pieces = speechPieces(samples, 8, 4);
    // A cut in either pause of these 12 s gives two pieces within the bound, so the count cannot
    // tell them apart; the position checked below does.
    ASSERT_EQ(pieces.size(), 2u);
    const double cut = static_cast<double>(pieces[0].end) / kRate;
    EXPECT_GT(cut, 6.5);
    EXPECT_LT(cut, 7.0);
}

// Word times count from the start of their piece, so merging adds that start: "file" at 0.1 s in
// the piece beginning at 5 s lands at 5.1 s. Durations stay as they are, and a piece without words
// adds nothing.
TEST(SpeechPieces, MergesWordsOfPiecesInTimeOrderFromEachPiecesStart)
{
    const std::vector<SpeechPiece> pieces{{0, 2 * kRate}, {2 * kRate, 5 * kRate}, {5 * kRate, 6 * kRate}};
    const std::vector<std::vector<RecognizedSegment>> words{
        {{"open", 0.5, 0.3}, {"the", 1.0, 0.2}},
        {},
        {{"file", 0.1, 0.4}},
    };
    const std::vector<RecognizedSegment> merged = mergePieceWords(pieces, words);
    const std::vector<RecognizedSegment> expected{{"open", 0.5, 0.3}, {"the", 1.0, 0.2}, {"file", 5.1, 0.4}};
    ASSERT_EQ(merged.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(merged[i].text, expected[i].text);
        EXPECT_NEAR(merged[i].timestamp, expected[i].timestamp, 1e-9);
        EXPECT_NEAR(merged[i].duration, expected[i].duration, 1e-9);
    }
    EXPECT_TRUE(mergePieceWords({}, {}).empty());
}
