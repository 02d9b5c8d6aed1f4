/*
 * Builds recordings whose two tracks speak at fixed times, and checks the ranges a silence removal
 * kept against those times. The speech tables drive the tracks that are written, while each case
 * spells out its expected ranges separately, so a change to one table has to be carried into the
 * cases.
 */
#include "TestSupport/TwoVoiceSilences.h"

#include "TestSupport/AudioFixtures.h"

#include <cmath>
#include <sstream>

namespace TwoVoiceSilences {

namespace {

constexpr double kRecordingSeconds = 8.0;

const std::vector<Range>& systemSpeech()
{
    static const std::vector<Range> ranges{{1.0, 2.0}, {4.6, 5.2}};
    return ranges;
}

const std::vector<Range>& microphoneSpeech()
{
    static const std::vector<Range> ranges{{2.8, 3.8}, {6.0, 6.6}};
    return ranges;
}

// Silence, then a tone over each range, then silence to the recording's end.
std::vector<SoundStretch> trackOf(const std::vector<Range>& speech, bool speaks)
{
    std::vector<SoundStretch> stretches;
    double at = 0;
    if (speaks) {
        for (const Range& range : speech) {
            stretches.push_back(SoundStretch::silence(range.first - at));
            stretches.push_back(SoundStretch::tone(range.second - range.first));
            at = range.second;
        }
    }
    // The stretches always add up to the full recording: the system track is 1.0 silent, 1.0 tone,
    // 2.6 silent, 0.6 tone, 2.8 silent, 8 s in all. A track that does not speak is a single
    // silence of 8 s.
    stretches.push_back(SoundStretch::silence(kRecordingSeconds - at));
    return stretches;
}

} // namespace

const std::vector<Case>& cases()
{
    // In the last case the microphone's tone is still written to the file; only the volume of 0
    // takes its ranges out of the expected ones.
    static const std::vector<Case> all{
        {"speech on the system audio only", true, false, 1.0, {{1.0, 2.0}, {4.6, 5.2}}},
        {"speech on the microphone only", false, true, 1.0, {{2.8, 3.8}, {6.0, 6.6}}},
        {"speech on both", true, true, 1.0, {{1.0, 2.0}, {2.8, 3.8}, {4.6, 5.2}, {6.0, 6.6}}},
        {"the microphone at volume 0", true, true, 0.0, {{1.0, 2.0}, {4.6, 5.2}}},
    };
    return all;
}

bool writeRecording(const std::filesystem::path& path, const Case& c)
{
    return writeRecordingMovie(path, trackOf(systemSpeech(), c.systemSpeaks),
                               trackOf(microphoneSpeech(), c.microphoneSpeaks))
        .has_value();
}

std::string differences(const std::vector<Range>& kept, const std::vector<Range>& expected)
{
    std::ostringstream out;
    // Comparing the counts first keeps the loop from indexing past the end of `expected`.
    bool same = kept.size() == expected.size();
    for (std::size_t i = 0; same && i < kept.size(); ++i)
        same = std::abs(kept[i].first - expected[i].first) <= edgeTolerance
               && std::abs(kept[i].second - expected[i].second) <= edgeTolerance;
    if (same)
        return {};
    // A missing second range reads "kept [1, 2], expected [1, 2] [4.6, 5.2]".
    out << "kept";
    for (const Range& range : kept)
        out << " [" << range.first << ", " << range.second << "]";
    out << ", expected";
    for (const Range& range : expected)
        out << " [" << range.first << ", " << range.second << "]";
    return out.str();
}

} // namespace TwoVoiceSilences
