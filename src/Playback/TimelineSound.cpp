#include "Playback/TimelineSound.h"

#include "Analysis/AudioAnalyzer.h"
#include "Playback/AudioMixPlan.h"
#include "Playback/ClipAudio.h"
#include "Playback/ClipFrameSource.h"
#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kRate = ClipAudio::kSampleRate;
constexpr int kChannels = ClipAudio::kChannels;
constexpr std::int64_t kBlockFrames = kRate / 10;

std::int64_t framesOf(double seconds) { return std::llround(seconds * kRate); }

// One clip's sound placed in the output, opened when the mix reaches it and let go when it ends.
struct PlacedSound {
    ClipAudioRequest request;
    std::int64_t start = 0;                  // output frame of its first sample
    std::int64_t end = std::numeric_limits<std::int64_t>::max();   // and of the first it leaves out
    std::optional<GainEnvelope> ducking;     // over its own time, from its start

    std::unique_ptr<ClipAudio> audio;
    bool opened = false;
    bool ended = false;
    std::vector<float> pending;              // decoded, not mixed yet, from output frame pendingAt
    std::int64_t pendingAt = 0;

    std::int64_t pendingEnd() const { return pendingAt + static_cast<std::int64_t>(pending.size() / kChannels); }

    // Adds its samples for output frames [at, at + frames) into `mix`. True when it was heard.
    Result<bool, ExporterError> addInto(std::vector<float>& mix, std::int64_t at, std::int64_t frames,
                                        const std::function<bool()>& isCancelled)
    {
        if (!opened) {
            opened = true;
            Result<std::unique_ptr<ClipAudio>, ExporterError> made = ClipAudio::open(request, isCancelled);
            if (!made)
                return fail(made.error());
            audio = std::move(*made);
            ended = !audio;
        }
        while (!ended && pendingEnd() < std::min(at + frames, end)) {
            Result<std::optional<AudioChunk>, ExporterError> chunk = audio->next();
            if (!chunk)
                return fail(chunk.error());
            if (!*chunk) {
                ended = true;
                audio.reset();
                break;
            }
            if (pending.empty())
                pendingAt = start + (*chunk)->time.ticks * kRate / (*chunk)->time.ticksPerSecond;
            pending.insert(pending.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
        }
        const std::int64_t from = std::max(at, pendingAt);
        const std::int64_t to = std::min({at + frames, pendingEnd(), end});
        for (std::int64_t frame = from; frame < to; ++frame) {
            const float gain = ducking ? ducking->gainAt(static_cast<double>(frame - start) / kRate) : 1.0f;
            for (int channel = 0; channel < kChannels; ++channel)
                mix[static_cast<std::size_t>((frame - at) * kChannels + channel)] +=
                    gain * pending[static_cast<std::size_t>((frame - pendingAt) * kChannels + channel)];
        }
        const std::int64_t used = std::clamp<std::int64_t>(at + frames - pendingAt, 0, pendingEnd() - pendingAt);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used * kChannels));
        pendingAt += used;
        if (at + frames >= end) {   // its picture has ended
            ended = true;
            audio.reset();
            pending.clear();
        }
        return to > from;
    }

    bool done() const { return opened && ended && pending.empty(); }
};

std::optional<double> durationOf(const MediaReader& reader)
{
    const std::optional<MediaTimestamp> duration = reader.duration();
    return duration && std::isfinite(duration->seconds()) ? std::optional(duration->seconds()) : std::nullopt;
}

// The speech of a video clip's microphone, in output time.
std::vector<VoiceActivitySegment> voiceOf(const std::filesystem::path& recording, const SpeedRampPlan& plan,
                                          double segmentStart, double segmentLength)
{
    const std::optional<AudioTrackRoles> roles = audioTrackRoles(recording);
    if (!roles || !roles->microphone || plan.spans.empty())
        return {};
    AudioAnalyzer analyzer;
    const auto found = analyzer.analyzeMicTrack(recording, *roles->microphone).result();
    if (!found)
        return {};
    const double first = plan.spans.front().sourceStart;
    const double last = plan.spans.back().sourceEnd;
    std::vector<VoiceActivitySegment> voice;
    for (const VoiceActivitySegment& segment : *found) {
        const double s = std::max(segment.start.seconds, first);
        const double e = std::min(segment.end.seconds, last);
        if (!(e > s))
            continue;
        const double from = segmentStart + std::min(plan.outputTime(s), segmentLength);
        const double to = segmentStart + std::min(plan.outputTime(e), segmentLength);
        if (to > from)
            voice.push_back({ProjectTime{from}, ProjectTime{to}, segment.level});
    }
    return voice;
}

} // namespace

double outputStartOf(const Clip& clip, const std::vector<Clip>& videoClips, const std::vector<double>& segmentSeconds)
{
    const double t = clip.timelineStart.seconds;
    double at = 0;
    for (std::size_t i = 0; i < videoClips.size() && i < segmentSeconds.size(); ++i) {
        const double start = videoClips[i].timelineStart.seconds;
        if (t < start)
            return at;
        if (t < start + videoClips[i].timelineDuration().seconds)
            return at + std::min(t - start, segmentSeconds[i]);
        at += segmentSeconds[i];
    }
    return at;
}

Result<bool, ExporterError> mixTimelineSound(const TimelineSoundRequest& request, const std::filesystem::path& output,
                                            const std::function<bool()>& isCancelled)
{
    double pictureSeconds = 0;
    for (double seconds : request.segmentSeconds)
        pictureSeconds += seconds;

    std::vector<PlacedSound> sounds;
    std::vector<VoiceActivitySegment> voice;
    const bool ducks = std::any_of(request.soundClips.begin(), request.soundClips.end(),
                                   [&](const Clip& clip) { return clip.audio.ducking && request.heard(clip); });
    double segmentStart = 0;
    for (std::size_t i = 0; i < request.videoClips.size() && i < request.segmentSeconds.size(); ++i) {
        const Clip& clip = request.videoClips[i];
        const double length = request.segmentSeconds[i];
        const std::optional<std::filesystem::path> recording = request.resolveMedia(clip.sourceVideoPath);
        std::unique_ptr<MediaReader> reader;
        if (recording && request.heard(clip))
            if (Result<std::unique_ptr<MediaReader>, MediaError> opened = MediaReader::open(*recording); opened)
                reader = std::move(*opened);
        if (reader && reader->audioTrack() && length > 0) {
            // The clip's sound lasts as long as its picture, and no longer.
            const SpeedRampPlan plan = clipTimeMap(clip, reader->duration());
            sounds.push_back({{*recording, clip.audio, audioMixNeeded(request.includeAudio, clip), plan}, framesOf(segmentStart),
                              framesOf(segmentStart + length)});
            if (ducks) {
                if (isCancelled())
                    return fail(ExporterError::cancelled());
                const auto spoken = voiceOf(*recording, plan, segmentStart, length);
                voice.insert(voice.end(), spoken.begin(), spoken.end());
            }
        }
        segmentStart += length;
    }

    for (const Clip& clip : request.soundClips) {
        if (!request.heard(clip))
            continue;
        const std::optional<std::filesystem::path> file = request.resolveMedia(clip.sourceAudioPath);
        std::error_code error;
        if (!file || !std::filesystem::is_regular_file(*file, error))
            continue;
        Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(*file);
        if (!reader || !(*reader)->audioTrack())
            continue;
        const std::optional<AudioOnlyRange> range = audioOnlyRange(clip, durationOf(**reader).value_or(0));
        if (!range)
            continue;
        // One volume for the whole of the clip's own sound; the voice it ducks under is the
        // video clips', not its own.
        const double volume = clip.audio.systemAudioVolume;
        const AudioConfig levels{volume, volume, false, false};
        const SpeedRampPlan plan = clipTimeMap(clip, range->start, range->start + range->length);
        const double start = outputStartOf(clip, request.videoClips, request.segmentSeconds);
        PlacedSound sound{{*file, levels, true, plan}, framesOf(start)};
        if (clip.audio.ducking) {
            std::vector<VoiceActivitySegment> heardFrom;   // the voice in the clip's own time
            for (const VoiceActivitySegment& segment : voice)
                heardFrom.push_back({ProjectTime{segment.start.seconds - start},
                                     ProjectTime{segment.end.seconds - start}, segment.level});
            sound.ducking = duckingUnderVoice(heardFrom, plan.outputDuration);
        }
        sounds.push_back(std::move(sound));
    }
    std::stable_sort(sounds.begin(), sounds.end(), [](const PlacedSound& a, const PlacedSound& b) { return a.start < b.start; });

    Result<std::unique_ptr<AudioFileWriter>, MediaError> writer = AudioFileWriter::create(output, {kRate, kChannels});
    if (!writer)
        return fail(ExporterError::writerFailed(writer.error().description()));
    const std::int64_t total = framesOf(pictureSeconds);
    bool heard = false;
    std::vector<float> mix;
    for (std::int64_t at = 0; at < total; at += kBlockFrames) {
        if (isCancelled())
            return fail(ExporterError::cancelled());
        const std::int64_t frames = std::min(kBlockFrames, total - at);
        mix.assign(static_cast<std::size_t>(frames * kChannels), 0.0f);
        for (PlacedSound& sound : sounds) {
            if (sound.start >= at + frames)
                break;
            if (sound.done())
                continue;
            Result<bool, ExporterError> added = sound.addInto(mix, at, frames, isCancelled);
            if (!added)
                return fail(added.error());
            heard = heard || *added;
        }
        if (Result<void, MediaError> written = (*writer)->write(mix); !written)
            return fail(ExporterError::writerFailed(written.error().description()));
    }
    if (Result<void, MediaError> finished = (*writer)->finish(); !finished)
        return fail(ExporterError::writerFailed(finished.error().description()));
    return heard;
}

std::optional<AudioOnlyRange> audioOnlyRange(const Clip& clip, double fileSeconds)
{
    const double d = std::isfinite(fileSeconds) && fileSeconds > 0 ? fileSeconds : 0;
    const double s = clip.sourceIn.seconds >= 0 ? clip.sourceIn.seconds : 0;
    double e = clip.sourceOut.seconds < d ? clip.sourceOut.seconds : d;
    if (e < s)
        e = s;
    const double length = e - s;
    if (!(length > 0))
        return std::nullopt;
    return AudioOnlyRange{s, length};
}
