#include "Analysis/AudioLevels.h"

#include "Platform/Media/MediaReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

std::string AudioAnalysisError::message() const
{
    switch (code) {
    case Code::missingFile: return "Audio analysis: the file does not exist \u2014 " + detail;
    case Code::unreadable: return "Audio analysis: the audio is not readable \u2014 " + detail;
    case Code::noAudioTrack: return "Audio analysis: no such audio track \u2014 " + detail;
    case Code::transcriptionFailed: return detail;
    }
    return {};
}

Result<std::vector<double>, AudioAnalysisError> windowLevels(const std::filesystem::path& path, int audioTrackIndex,
                                                             std::size_t windowFrames, std::size_t hopFrames)
{
    using Code = AudioAnalysisError::Code;
    std::error_code fsError;
    if (!std::filesystem::exists(path, fsError))
        return fail(AudioAnalysisError{Code::missingFile, path.string()});
    auto reader = MediaReader::open(path);
    if (!reader)
        return fail(AudioAnalysisError{Code::unreadable, reader.error().description()});

    const auto& tracks = (*reader)->tracks();
    const auto audioTracks = std::count_if(tracks.begin(), tracks.end(),
                                           [](const MediaTrackInfo& track) { return track.kind == MediaTrackKind::audio; });
    if (audioTrackIndex < 0 || audioTrackIndex >= audioTracks)
        return fail(AudioAnalysisError{Code::noAudioTrack,
                                       fmt::format("{}: audio track {} of {}", path.string(), audioTrackIndex, audioTracks)});
    if (auto selected = (*reader)->selectAudioTrack(audioTrackIndex); !selected)
        return fail(AudioAnalysisError{Code::unreadable, selected.error().description()});
    if (auto set = (*reader)->setAudioOutput({kAnalysisSampleRate, 1}); !set)
        return fail(AudioAnalysisError{Code::unreadable, set.error().description()});

    std::vector<double> levels;
    std::vector<float> pending;
    pending.reserve(windowFrames * 4);
    std::size_t consumed = 0;   // frames at the front of `pending` already past
    for (;;) {
        auto chunk = (*reader)->readAudio();
        if (!chunk)
            return fail(AudioAnalysisError{Code::unreadable, chunk.error().description()});
        if (!*chunk)
            break;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(consumed));
        consumed = 0;
        pending.insert(pending.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
        while (pending.size() - consumed >= windowFrames) {
            double sum = 0.0;
            for (std::size_t i = consumed; i < consumed + windowFrames; ++i)
                sum += static_cast<double>(pending[i]) * static_cast<double>(pending[i]);
            levels.push_back(std::sqrt(sum / static_cast<double>(windowFrames)));
            consumed += hopFrames;
        }
    }
    return levels;
}
