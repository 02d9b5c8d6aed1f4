/*
 * Measures how loud a file's audio is, as root-mean-square levels of windows counted in frames at
 * kAnalysisSampleRate. windowLevels decodes one track through a MediaReader and lets its windows
 * overlap. loudestTrackLevels reads several tracks side by side, one mixer each, and keeps the
 * highest gained level per window. Both collect decoded chunks in a pending buffer, take windows
 * from its front and drop the frames they are done with. Both give up at the first failed read and
 * return an AudioAnalysisError, which message() turns into text.
 */
#include "Analysis/AudioLevels.h"

#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/MediaReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

std::string AudioAnalysisError::message() const
{
    switch (code) {
    case Code::missingFile: return "Audio analysis: the file does not exist \u2014 " + detail;
    case Code::unreadable: return "Audio analysis: the audio is not readable \u2014 " + detail;
    case Code::noAudioTrack: return "Audio analysis: no such audio track \u2014 " + detail;
    // This detail is already a whole message, so it gets no prefix.
    case Code::transcriptionFailed: return detail;
    case Code::nothingHeard: return "Audio analysis: nothing of the clip is heard \u2014 " + detail;
    }
    return {};
}

Result<std::vector<double>, AudioAnalysisError> windowLevels(const std::filesystem::path& path, int audioTrackIndex,
                                                             std::size_t windowFrames, std::size_t hopFrames)
{
    using Code = AudioAnalysisError::Code;
    // With an error code, exists() reports a failed query as false instead of throwing, so a path
    // that cannot be queried also ends as missingFile.
    std::error_code fsError;
    if (!std::filesystem::exists(path, fsError))
        return fail(AudioAnalysisError{Code::missingFile, path.string()});
    auto reader = MediaReader::open(path);
    if (!reader)
        return fail(AudioAnalysisError{Code::unreadable, reader.error().description()});

    const auto& tracks = (*reader)->tracks();
    const auto audioTracks = std::count_if(tracks.begin(), tracks.end(),
                                           [](const MediaTrackInfo& track) { return track.kind == MediaTrackKind::audio; });
    // The index counts audio tracks only: in a file with one video and two audio tracks, 0 and 1
    // pass and 2 fails.
    if (audioTrackIndex < 0 || audioTrackIndex >= audioTracks)
        return fail(AudioAnalysisError{Code::noAudioTrack,
                                       fmt::format("{}: audio track {} of {}", path.string(), audioTrackIndex, audioTracks)});
    if (auto selected = (*reader)->selectAudioTrack(audioTrackIndex); !selected)
        return fail(AudioAnalysisError{Code::unreadable, selected.error().description()});
    // With one channel a sample is a frame, so the loops below count frames by indexing samples.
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
        // Used frames are dropped once per chunk, not once per window, so the rest moves only
        // once. With windows of 4410 frames every 2205, a first chunk of 5000 gives one window and
        // leaves consumed at 2205; the 2795 frames kept here start the next window.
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

Result<HeardLevels, AudioAnalysisError> loudestTrackLevels(const std::filesystem::path& path,
                                                          const std::vector<HeardTrack>& tracks,
                                                          std::size_t windowFrames, double from, double to)
{
    using Code = AudioAnalysisError::Code;
    std::error_code fsError;
    if (!std::filesystem::exists(path, fsError))
        return fail(AudioAnalysisError{Code::missingFile, path.string()});
    const double start = std::isfinite(from) ? std::max(from, 0.0) : 0.0;
    HeardLevels heard{{}, start};
    // Written as a negation so that a NaN end also counts as an empty range. The result is then no
    // levels, ending at the start.
    if (windowFrames == 0 || tracks.empty() || !(to > start))
        return heard;

    // One mixer per track: each seeks to the start and places its chunks by their times, and
    // none holds more than a window ahead of the others.
    struct Reading {
        std::unique_ptr<AudioTrackMixer> mixer;
        // Applied to the finished level, not to the samples: scaling samples by a positive gain
        // scales their root mean square by the same factor.
        double gain = 1;
        std::vector<float> pending;
        bool ended = false;
    };
    std::vector<Reading> readings;
    for (const HeardTrack& track : tracks) {
        auto mixer = AudioTrackMixer::open({AudioMixTrack{path, track.audioTrack, {}}}, {kAnalysisSampleRate, 1}, start);
        if (!mixer)
            return fail(AudioAnalysisError{Code::unreadable, mixer.error().description()});
        readings.push_back({std::move(*mixer), track.gain, {}, false});
    }

    // An endless range runs to the end of the sound.
    const std::int64_t totalFrames = std::isfinite(to)
                                         ? static_cast<std::int64_t>(std::llround((to - start) * kAnalysisSampleRate))
                                         : std::numeric_limits<std::int64_t>::max();
    std::int64_t done = 0;
    while (done < totalFrames) {
        // The last window shrinks to what the range still holds: 11025 frames in windows of 4410
        // are read as 4410, 4410 and 2205.
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(windowFrames),
                                                                            totalFrames - done));
        std::size_t frames = 0;
        for (Reading& reading : readings) {
            while (!reading.ended && reading.pending.size() < wanted) {
                auto chunk = reading.mixer->read(wanted - reading.pending.size());
                if (!chunk)
                    return fail(AudioAnalysisError{Code::unreadable, chunk.error().description()});
                if (!*chunk)
                    reading.ended = true;
                else
                    reading.pending.insert(reading.pending.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
            }
            // The track with the most sound left sets the window's length, so one that ended early
            // does not cut the others short.
            frames = std::max(frames, std::min(wanted, reading.pending.size()));
        }
        if (frames == 0)
            break;
        double loudest = 0;
        for (Reading& reading : readings) {
            const std::size_t available = std::min(frames, reading.pending.size());
            double sum = 0.0;
            for (std::size_t i = 0; i < available; ++i)
                sum += static_cast<double>(reading.pending[i]) * static_cast<double>(reading.pending[i]);
            // Divides by the window's frames, not by those this track had, so its missing frames
            // count as silence. A track with 1000 of 4000 frames at a constant 0.8 gives sqrt(640
            // / 4000) = 0.4 before gain.
            loudest = std::max(loudest, reading.gain * std::sqrt(sum / static_cast<double>(frames)));
            reading.pending.erase(reading.pending.begin(), reading.pending.begin() + static_cast<std::ptrdiff_t>(available));
        }
        heard.levels.push_back(loudest);
        done += static_cast<std::int64_t>(frames);
        // A track stops short of the wanted frames only once it has ended, so a short window means
        // that all of them have.
        if (frames < wanted)
            break;
    }
    // A range read to its end ends exactly there, not at the frame count's rounding.
    heard.end = done == totalFrames ? to : start + static_cast<double>(done) / kAnalysisSampleRate;
    return heard;
}
