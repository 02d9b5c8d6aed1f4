/*
 * Splits long audio at quiet spots and puts the recognised words back on one time line.
 * speechPieces() walks forward from sample 0, each cut becoming the start of the next piece, and
 * mergePieceWords() later pairs those pieces by index with the word lists recognised from them.
 * The two lists must therefore keep the same order.
 */
#include "Analysis/SpeechPieces.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kEnergyWindow = SpeechRecognizer::sampleRate / 5;   // 0.2 s
constexpr std::size_t kEnergyHop = SpeechRecognizer::sampleRate / 100;    // 10 ms

double energy(std::span<const float> samples)
{
    double sum = 0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return sum;
}

}  // namespace

std::vector<SpeechPiece> speechPieces(std::span<const float> samples, double maxSeconds, double searchSeconds)
{
    // Never shorter than one energy window. This also keeps the clamp below valid, whose lower
    // limit may not exceed its upper one.
    const std::size_t longest = std::max<std::size_t>(
        kEnergyWindow, static_cast<std::size_t>(std::llround(maxSeconds * SpeechRecognizer::sampleRate)));
    const std::size_t searched = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::llround(searchSeconds * SpeechRecognizer::sampleRate)), kEnergyWindow, longest);

    std::vector<SpeechPiece> pieces;
    std::size_t from = 0;
    while (from < samples.size()) {
        if (samples.size() - from <= longest) {
            pieces.push_back({from, samples.size()});
            break;
        }
        // Windows lying wholly inside the searched stretch before the bound; the latest of
        // equally quiet ones, so pieces stay long.
        const std::size_t bound = from + longest;
        // With the defaults and 40 s of audio (640000 samples), bound is 480000 and the search
        // starts at 320000, so the cut falls between 321600 and 478400.
        std::size_t window = bound - searched;
        std::size_t quietest = window;
        double quietestEnergy = energy(samples.subspan(window, kEnergyWindow));
        for (; window + kEnergyWindow <= bound; window += kEnergyHop) {
            const double e = energy(samples.subspan(window, kEnergyWindow));
            if (e <= quietestEnergy) {
                quietestEnergy = e;
                quietest = window;
            }
        }
        // At least half a window past `from`, so the loop always advances.
        const std::size_t cut = quietest + kEnergyWindow / 2;
        pieces.push_back({from, cut});
        from = cut;
    }
    return pieces;
}

std::vector<RecognizedSegment> mergePieceWords(const std::vector<SpeechPiece>& pieces,
                                               const std::vector<std::vector<RecognizedSegment>>& wordsOfPieces)
{
    std::vector<RecognizedSegment> words;
    // Stops at the shorter list; entries without a partner are ignored.
    for (std::size_t i = 0; i < pieces.size() && i < wordsOfPieces.size(); ++i) {
        const double start = static_cast<double>(pieces[i].begin) / SpeechRecognizer::sampleRate;
        for (RecognizedSegment word : wordsOfPieces[i]) {
            word.timestamp += start;
            words.push_back(std::move(word));
        }
    }
    // Stable, so words with equal times keep the order of their pieces.
    std::stable_sort(words.begin(), words.end(),
                     [](const RecognizedSegment& a, const RecognizedSegment& b) { return a.timestamp < b.timestamp; });
    return words;
}
