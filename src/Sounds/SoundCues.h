#pragma once

#include <vector>

// The synthesized interface cues: mono float samples at `kCueSampleRate`.
inline constexpr double kCueSampleRate = 44100.0;

// A sine gliding linearly from `fromHz` to `toHz` over `durationSeconds`, peak 0.22,
// with 220-frame fades at both ends.
std::vector<float> makeSweepBuffer(double fromHz, double toHz, double durationSeconds);
// 882 frames of a 2 kHz sine at 0.3 with an exponential decay and no attack.
std::vector<float> makeClickBuffer();
// The sum of sines at `frequencies`, each at gain / count, with a 352-frame attack and a
// 2,646-frame release; silence when the list is empty.
std::vector<float> makeChordBuffer(const std::vector<double>& frequencies, double durationSeconds, double gain);
