#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Recordings with two voices, one per audio track, for silence removal: where each track
// speaks (a 1 kHz tone at half scale standing for speech), and what a listener keeps.
//
// The recording lasts 8 s and the clip plays 0.2 … 7.4 s of it. The system audio speaks
// at 1.0 … 2.0 and 4.6 … 5.2 s, the microphone at 2.8 … 3.8 and 6.0 … 6.6 s: every silence
// between them lasts 0.8 s or more, and every edge lies on a 50 ms window from the in point.
namespace TwoVoiceSilences {

using Range = std::pair<double, double>;

inline constexpr double sourceIn = 0.2;
inline constexpr double sourceOut = 7.4;
// How far a found edge may lie from where the tone starts or stops: one analysis window,
// which an encoder's smearing of the edge can tip.
inline constexpr double edgeTolerance = 0.06;

struct Case {
    const char* name;
    bool systemSpeaks;
    bool microphoneSpeaks;
    double microphoneVolume;
    std::vector<Range> kept;   // the source ranges that stay, in order
};

// Speech on the system audio only, on the microphone only, on both, and on both with the
// microphone turned down to 0 (what is not heard does not count).
const std::vector<Case>& cases();

// Writes the recording for a case; false when a tool failed.
bool writeRecording(const std::filesystem::path& path, const Case& c);

// The source ranges of `kept` against the case's: same count, each edge within the tolerance.
// Empty when they match, else what differs.
std::string differences(const std::vector<Range>& kept, const std::vector<Range>& expected);

} // namespace TwoVoiceSilences
