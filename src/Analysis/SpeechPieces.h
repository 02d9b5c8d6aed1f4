#pragma once

#include "Platform/Speech/SpeechRecognizer.h"

#include <cstddef>
#include <span>
#include <vector>

// A stretch of audio heard by a recogniser of its own: samples [begin, end).
struct SpeechPiece {
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const SpeechPiece&, const SpeechPiece&) = default;
};

// Cuts 16 kHz mono audio into consecutive pieces of at most `maxSeconds` that together cover
// it all, so that recognisers can hear them side by side. Each cut is made in the middle of
// the quietest 0.2 s in the last `searchSeconds` before the bound, where a pause between
// words is most likely; a cut inside a word would cost that word. No audio gives no piece.
std::vector<SpeechPiece> speechPieces(std::span<const float> samples, double maxSeconds = 30.0,
                                      double searchSeconds = 10.0);

// The words of every piece in time order: each piece's word times, counted from its own
// first sample, are moved by the piece's start.
std::vector<RecognizedSegment> mergePieceWords(const std::vector<SpeechPiece>& pieces,
                                               const std::vector<std::vector<RecognizedSegment>>& wordsOfPieces);
