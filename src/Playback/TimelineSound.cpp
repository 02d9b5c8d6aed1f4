/*
 * Mixes the sound of a timeline's clips into one limited stream of interleaved samples.
 * timelineSoundRequest sorts the clips into video and sound clips; open places the heard ones at
 * output frames, gathers the speech that sound clips duck under, and fills the limiter; read then
 * mixes block after block, opening a clip's decoder when the mix reaches it. Because the limiter
 * holds samples back, the mix runs ahead of what is handed out by its latency: mixedTo_ counts
 * what went in, position_ what came out. mixTimelineSound writes the same stream to a file.
 */
#include "Playback/TimelineSound.h"

#include "Analysis/AudioAnalyzer.h"
#include "Document/TimeMap.h"
#include "Effects/PeakLimiter.h"
#include "Playback/AudioMixPlan.h"
#include "Playback/ClipAudio.h"
#include "Playback/ClipFrameSource.h"
#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace {

constexpr int kMixRate = ClipAudio::kSampleRate;
constexpr int kMixChannels = ClipAudio::kChannels;
// A tenth of a second. Cancelling is checked once per block, so this also sets how soon a running
// file mix stops.
constexpr std::int64_t kBlockFrames = kMixRate / 10;

// Rounds to the nearest output frame. The time must be finite, which the callers check before they
// place a clip.
std::int64_t timelineSoundFrames(double seconds) { return std::llround(seconds * kMixRate); }

// A duration that is not finite counts as unknown, so callers need to handle just one case.
std::optional<double> timelineSoundDuration(const MediaReader& reader)
{
    const std::optional<MediaTimestamp> duration = reader.duration();
    return duration && std::isfinite(duration->seconds()) ? std::optional(duration->seconds()) : std::nullopt;
}

using KnownFacts = std::map<std::filesystem::path, RecordingFacts>;

// prepareRecordingMix, made once per recording and switch setting within one mix, from the
// facts known of the recording where there are any.
MixSourcesOf preparedOnce(std::shared_ptr<const KnownFacts> known)
{
    using Key = std::tuple<std::filesystem::path, bool, bool>;
    // Held by a shared pointer so that copies of the returned function use one cache. It has no
    // lock, so the calls must not overlap.
    auto made = std::make_shared<std::map<Key, std::shared_ptr<const RecordingMixSources>>>();
    return [made, known](const std::filesystem::path& recording, const AudioConfig& audio,
                         const std::function<bool()>& isCancelled)
               -> Result<std::shared_ptr<const RecordingMixSources>, ExporterError> {
        const Key key{recording, audio.noiseSuppression, audio.ducking};
        if (auto found = made->find(key); found != made->end())
            return found->second;
        // The microphone cleaned for another ducking setting serves this one too.
        std::optional<std::shared_ptr<const TempFile>> cleaned;
        // Looks up the entry with the opposite ducking setting. Its microphone is taken over just
        // under noise suppression; otherwise an empty one would be handed on as the outcome of a
        // cleaning.
        if (auto other = made->find({recording, audio.noiseSuppression, !audio.ducking});
            other != made->end() && audio.noiseSuppression)
            cleaned = other->second->cleanedMicrophone;
        std::optional<RecordingFacts> facts;
        // Looked up at the time of the call, because open fills this map after the function has
        // been made.
        if (auto found = known->find(recording); found != known->end())
            facts = found->second;
        Result<RecordingMixSources, ExporterError> sources = prepareRecordingMix(recording, audio, isCancelled, cleaned, facts);
        // A failure is not remembered, so a later call tries the recording again.
        if (!sources)
            return fail(sources.error());
        auto shared = std::make_shared<const RecordingMixSources>(std::move(*sources));
        made->emplace(key, shared);
        return shared;
    };
}

// The speech of a video clip's microphone (the cleaned one under noise suppression), in
// output time.
Result<std::vector<VoiceActivitySegment>, ExporterError> voiceOf(const MixSourcesOf& mixSources,
                                                                 const std::filesystem::path& recording, const Clip& clip,
                                                                 const SpeedRampPlan& plan, double segmentStart,
                                                                 double segmentLength, const std::function<bool()>& isCancelled)
{
    // front() and back() below need at least one span.
    if (plan.spans.empty())
        return std::vector<VoiceActivitySegment>{};
    // Asks with ducking on even when the clip itself does not duck, since it is a sound clip that
    // will dip under this speech.
    AudioConfig listening = clip.audio;
    listening.ducking = true;
    Result<std::shared_ptr<const RecordingMixSources>, ExporterError> sources = mixSources(recording, listening, isCancelled);
    if (!sources)
        return fail(sources.error());
    // Having no sources or no speech means that nobody speaks; it is not an error.
    if (!*sources || !(*sources)->speech)
        return std::vector<VoiceActivitySegment>{};
    const double first = plan.spans.front().sourceStart;
    const double last = plan.spans.back().sourceEnd;
    std::vector<VoiceActivitySegment> voice;
    for (const VoiceActivitySegment& segment : *(*sources)->speech) {
        // Cuts the speech to the part of the recording that is played.
        const double s = std::max(segment.start.seconds, first);
        const double e = std::min(segment.end.seconds, last);
        // Written as a negation so that a time that is not a number is skipped too.
        if (!(e > s))
            continue;
        // With a segment at 10 s that plays source seconds 4 to 8 at double speed, speech from 3
        // to 6 is cut to 4 to 6, lies at 0 to 1 in the plan, and ends up at 10 to 11 in the
        // output. The minimum keeps it inside the segment.
        const double from = segmentStart + std::min(plan.outputTime(s), segmentLength);
        const double to = segmentStart + std::min(plan.outputTime(e), segmentLength);
        if (to > from)
            voice.push_back({ProjectTime{from}, ProjectTime{to}, segment.level});
    }
    return voice;
}

} // namespace

// One clip's sound placed in the output, opened when the mix reaches it and let go when it ends.
struct TimelineSound::Placed {
    ClipAudioRequest request;
    std::int64_t start = 0;                  // output frame of its first sample
    // The default means no cut: the sound then lasts until its decoder runs out.
    std::int64_t end = std::numeric_limits<std::int64_t>::max();   // and of the first it leaves out
    std::optional<GainEnvelope> ducking;     // over its own time, from its start

    std::unique_ptr<ClipAudio> audio;
    // Also set for a sound that is passed over without a decoder, so it means dealt with rather
    // than playing.
    bool opened = false;
    bool ended = false;
    std::vector<float> pending;              // decoded, not mixed yet, from output frame pendingAt
    std::int64_t pendingAt = 0;

    std::int64_t pendingEnd() const { return pendingAt + static_cast<std::int64_t>(pending.size() / kMixChannels); }

    // Adds its samples for output frames [at, at + frames) into `mix`. True when it was heard.
    Result<bool, ExporterError> addInto(std::vector<float>& mix, std::int64_t at, std::int64_t frames,
                                        const MixSourcesOf& mixSources, const std::function<bool()>& isCancelled)
    {
        if (!opened) {
            opened = true;
            // Without a mix the recording is opened with no sources, and the slow preparation is
            // not asked for.
            if (request.mix) {
                Result<std::shared_ptr<const RecordingMixSources>, ExporterError> sources =
                    mixSources(request.recording, request.audio, isCancelled);
                if (!sources)
                    return fail(sources.error());
                request.sources = *sources;
            }
            // A sound that began before the mix's first frame is taken up where it is.
            request.skipFrames = std::max<std::int64_t>(at - start, 0);
            Result<std::unique_ptr<ClipAudio>, ExporterError> made = ClipAudio::open(request, isCancelled);
            if (!made)
                return fail(made.error());
            audio = std::move(*made);
            // No decoder means there is nothing to play, which ends the sound without an error.
            ended = !audio;
        }
        // Decodes until the block or the sound's end is covered. Chunks need not match blocks, so
        // what reaches further stays in pending for the next call.
        while (!ended && pendingEnd() < std::min(at + frames, end)) {
            Result<std::optional<AudioChunk>, ExporterError> chunk = audio->next();
            if (!chunk)
                return fail(chunk.error());
            if (!*chunk) {
                ended = true;
                audio.reset();
                break;
            }
            // Chunk times count from the sound's own start. Only a chunk that meets an empty
            // buffer sets the position; later ones are appended as directly following. Multiplying
            // before dividing keeps the whole-number result exact to the frame.
            if (pending.empty())
                pendingAt = start + (*chunk)->time.ticks * kMixRate / (*chunk)->time.ticksPerSecond;
            pending.insert(pending.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
        }
        // The overlap of block, buffer and segment. For a block of 100 to 200, a buffer of 150 to
        // 400 and an end at 180, frames 150 to 180 are added and the rest of the block is left as
        // it was.
        const std::int64_t from = std::max(at, pendingAt);
        const std::int64_t to = std::min({at + frames, pendingEnd(), end});
        for (std::int64_t frame = from; frame < to; ++frame) {
            // The envelope runs in the sound's own time, hence the subtraction of start.
            const float gain = ducking ? ducking->gainAt(static_cast<double>(frame - start) / kMixRate) : 1.0f;
            for (int channel = 0; channel < kMixChannels; ++channel)
                addAudible(mix[static_cast<std::size_t>((frame - at) * kMixChannels + channel)],
                           gain * pending[static_cast<std::size_t>((frame - pendingAt) * kMixChannels + channel)]);
        }
        // Drops what lies before the block's end. A buffer from 150 to 400 with the block ending
        // at 200 loses 50 frames and then begins at 200. The clamp gives 0 when the buffer begins
        // after the block.
        const std::int64_t used = std::clamp<std::int64_t>(at + frames - pendingAt, 0, pendingEnd() - pendingAt);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used * kMixChannels));
        pendingAt += used;
        if (at + frames >= end) {   // its segment has ended
            ended = true;
            audio.reset();
            pending.clear();
        }
        // Tells that frames were added, whatever their level.
        return to > from;
    }

    // The decoder can end while samples are still buffered, so both conditions are needed.
    bool done() const { return opened && ended && pending.empty(); }
};

TimelineSoundRequest timelineSoundRequest(const Timeline& timeline, MediaResolver resolveMedia)
{
    TimelineSoundRequest request;
    for (const Clip& clip : timeline.clips) {
        const double length = clip.timelineDuration().seconds;
        // Sound clips pass unchecked here; open leaves out those without a finite start or a
        // playable range.
        if (clip.isAudioOnly())
            request.soundClips.push_back(clip);
        else if (std::isfinite(clip.timelineStart.seconds) && length > 0)
            request.videoClips.push_back(clip);
    }
    // By start, as the export takes them; a start that is not a number last.
    const auto byStart = [](const Clip& a, const Clip& b) {
        // A value that is not a number compares false with everything, which would break the
        // ordering stable_sort requires.
        const auto key = [](const Clip& clip) {
            const double s = clip.timelineStart.seconds;
            return std::isnan(s) ? std::numeric_limits<double>::infinity() : s;
        };
        return key(a) < key(b);
    };
    // Stable, so clips with the same start keep the timeline's order.
    std::stable_sort(request.videoClips.begin(), request.videoClips.end(), byStart);
    std::stable_sort(request.soundClips.begin(), request.soundClips.end(), byStart);
    // Filled after sorting, because open pairs the two lists by index.
    for (const Clip& clip : request.videoClips)
        request.segmentSeconds.push_back(clip.timelineDuration().seconds);
    request.lengthSeconds = timeMap(timeline).length;
    request.resolveMedia = std::move(resolveMedia);
    // Captures a copy of the timeline, as the request can outlive the one passed in.
    request.heard = [timeline](const Clip& clip) { return !timeline.soundMuted(clip); };
    return request;
}

// Constructor and destructor are defined here, where Placed is complete, as the owning pointers to
// it require.
TimelineSound::TimelineSound() = default;
TimelineSound::~TimelineSound() = default;

// Leaves the sound ready to read from startSeconds. The order matters: the video clips come first
// because their speech must be known before a sound clip's ducking is worked out, and the sounds
// are sorted before the first mixing.
Result<std::unique_ptr<TimelineSound>, ExporterError> TimelineSound::open(TimelineSoundRequest request,
                                                                          double startSeconds,
                                                                          std::function<bool()> isCancelled)
{
    std::unique_ptr<TimelineSound> sound(new TimelineSound());
    auto known = std::make_shared<KnownFacts>();
    // A caller's own function, such as the preview's, takes precedence over the one that prepares
    // and keeps sources for this mix.
    if (!request.mixSources)
        request.mixSources = preparedOnce(known);
    if (!request.heard)
        request.heard = [](const Clip&) { return true; };
    sound->isCancelled_ = std::move(isCancelled);
    // Refers to the member, since the parameter has just been moved from.
    const std::function<bool()>& cancelled = sound->isCancelled_;

    double lengthSeconds = std::isfinite(request.lengthSeconds) ? request.lengthSeconds : 0;
    // The output reaches at least to the end of the last video clip: a given length of 10 s with a
    // clip from 8 lasting 3 becomes 11. Sound clips do not lengthen it.
    for (std::size_t i = 0; i < request.videoClips.size() && i < request.segmentSeconds.size(); ++i)
        lengthSeconds = std::max(lengthSeconds, request.videoClips[i].timelineStart.seconds + request.segmentSeconds[i]);
    sound->total_ = timelineSoundFrames(lengthSeconds);

    std::vector<VoiceActivitySegment> voice;
    // Finding speech is slow, so it is done only when a heard sound clip ducks.
    const bool ducks = std::any_of(request.soundClips.begin(), request.soundClips.end(),
                                   [&](const Clip& clip) { return clip.audio.ducking && request.heard(clip); });
    for (std::size_t i = 0; i < request.videoClips.size() && i < request.segmentSeconds.size(); ++i) {
        const Clip& clip = request.videoClips[i];
        const double length = request.segmentSeconds[i];
        const double segmentStart = clip.timelineStart.seconds;
        const std::optional<std::filesystem::path> recording = request.resolveMedia(clip.sourceVideoPath);
        // The recording's facts: as handed on where it was opened before, else read here.
        std::optional<RecordingFacts> facts;
        if (recording && request.heard(clip)) {
            if (i < request.videoClipFacts.size() && request.videoClipFacts[i])
                facts = request.videoClipFacts[i];
            else if (Result<std::unique_ptr<MediaReader>, MediaError> opened = MediaReader::open(*recording); opened)
                facts = recordingFacts(**opened);
            // Must come before voiceOf below, whose preparation looks the facts up here instead of
            // opening the recording again.
            if (facts)
                known->insert_or_assign(*recording, *facts);
        }
        // A muted, unresolved or unreadable recording has no facts and adds no sound, without
        // failing the whole mix.
        if (facts && facts->hasAudio && length > 0 && std::isfinite(segmentStart)) {
            // The clip's sound lasts as long as its picture, and no longer.
            const SpeedRampPlan plan = clipTimeMap(clip, facts->duration);
            auto placed = std::make_unique<Placed>();
            placed->request = {*recording, clip.audio, audioMixNeeded(request.includeAudio, clip), plan};
            placed->request.facts = facts;
            placed->start = timelineSoundFrames(segmentStart);
            // Rounded from the summed time, not from a rounded length, so a clip from 1 lasting
            // 0.5 ends on the very frame where one starting at 1.5 begins.
            placed->end = timelineSoundFrames(segmentStart + length);
            sound->sounds_.push_back(std::move(placed));
            if (ducks) {
                if (cancelled())
                    return fail(ExporterError::cancelled());
                Result<std::vector<VoiceActivitySegment>, ExporterError> spoken =
                    voiceOf(request.mixSources, *recording, clip, plan, segmentStart, length, cancelled);
                if (!spoken)
                    return fail(spoken.error());
                voice.insert(voice.end(), spoken->begin(), spoken->end());
            }
        }
    }

    for (const Clip& clip : request.soundClips) {
        if (!request.heard(clip))
            continue;
        const std::optional<std::filesystem::path> file = request.resolveMedia(clip.sourceAudioPath);
        std::error_code error;
        // With an error code this check does not throw; a missing file or a folder is passed over.
        if (!file || !std::filesystem::is_regular_file(*file, error))
            continue;
        Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(*file);
        if (!reader || !(*reader)->audioTrack())
            continue;
        // An unknown duration becomes 0, which yields no range, so the clip is left out.
        const std::optional<AudioOnlyRange> range = audioOnlyRange(clip, timelineSoundDuration(**reader).value_or(0));
        if (!range)
            continue;
        // One volume for every track of the clip's own file; the voice it ducks under is the
        // video clips', not its own.
        const double volume = clip.audio.systemAudioVolume;
        // Both switches are off because ducking is applied through the placed envelope, not by the
        // recording's own mix.
        const AudioConfig levels{volume, volume, false, false};
        const SpeedRampPlan plan = clipTimeMap(clip, range->start, range->start + range->length);
        const double start = clip.timelineStart.seconds;
        if (!std::isfinite(start))
            continue;
        auto placed = std::make_unique<Placed>();
        placed->request = {*file, levels, true, plan};
        placed->start = timelineSoundFrames(start);
        if (clip.audio.ducking) {
            std::vector<VoiceActivitySegment> heardFrom;   // the voice in the clip's own time
            // Speech at 12 to 13 s under a clip starting at 10 becomes 2 to 3, matching the time
            // addInto asks the envelope for. Speech before the clip gets negative times.
            for (const VoiceActivitySegment& segment : voice)
                heardFrom.push_back({ProjectTime{segment.start.seconds - start},
                                     ProjectTime{segment.end.seconds - start}, segment.level});
            placed->ducking = duckingUnderVoice(heardFrom, plan.outputDuration);
        }
        sound->sounds_.push_back(std::move(placed));
    }
    // mixInto stops at the first sound that starts after its block, which holds only in this
    // order.
    std::stable_sort(sound->sounds_.begin(), sound->sounds_.end(),
                     [](const auto& a, const auto& b) { return a->start < b->start; });
    // Moved last, since the loops above still read the request.
    sound->request_ = std::move(request);

    sound->limiter_ = std::make_unique<PeakLimiter>(kMixChannels, kMixRate, sound->request_.ceilingDbfs);
    // A start past the end is moved to the end, where the first read reports that nothing is left.
    const std::int64_t first = std::clamp<std::int64_t>(timelineSoundFrames(startSeconds), 0, sound->total_);
    sound->position_ = first;
    sound->mixedTo_ = first;
    // The limiter looks ahead: what it holds back at first is the silence before the start.
    std::vector<float> ahead(static_cast<std::size_t>(sound->limiter_->latency() * kMixChannels), 0.0f);
    // With a latency of 240 frames and a start at 0, frames 0 to 240 go in and the silence that
    // comes out is thrown away. The first read then mixes from frame 240 and hands out from frame
    // 0.
    if (Result<void, ExporterError> mixed = sound->mixInto(ahead, first, sound->limiter_->latency()); !mixed)
        return fail(mixed.error());
    sound->mixedTo_ += sound->limiter_->latency();
    sound->limiter_->process(ahead);
    return sound;
}

// Adds to what the buffer holds, so it must come in zeroed and have room for all the frames asked
// for.
Result<void, ExporterError> TimelineSound::mixInto(std::vector<float>& mix, std::int64_t at, std::int64_t frames)
{
    // Nothing is heard past the output's end.
    const std::int64_t heardFrames = std::clamp<std::int64_t>(total_ - at, 0, frames);
    // The buffer stays silent here, and that silence is what pushes the last held-back samples out
    // of the limiter.
    if (heardFrames == 0)
        return {};
    for (const std::unique_ptr<Placed>& sound : sounds_) {
        if (sound->start >= at + heardFrames)
            break;
        if (sound->done())
            continue;
        if (!sound->opened && sound->end <= at) {   // over before the mix's start
            sound->opened = true;
            sound->ended = true;
            continue;
        }
        Result<bool, ExporterError> added = sound->addInto(mix, at, heardFrames, request_.mixSources, isCancelled_);
        if (!added)
            return fail(added.error());
        // Once true it stays true, so it answers for the whole stream.
        heard_ = heard_ || *added;
    }
    return {};
}

// Returns the next block, or an empty optional once the whole length has been handed out.
Result<std::optional<std::vector<float>>, ExporterError> TimelineSound::read(std::int64_t maxFrames)
{
    if (position_ >= total_)
        return std::optional<std::vector<float>>{};
    if (isCancelled_ && isCancelled_())
        return fail(ExporterError::cancelled());
    // A request for 1000 frames with 300 left gives 300. Asking for 0 or less still gives one
    // frame, so a reading loop moves on, and no block is longer than a second.
    const std::int64_t frames = std::clamp<std::int64_t>(std::min(maxFrames, total_ - position_), 1, kMixRate);
    std::vector<float> mix(static_cast<std::size_t>(frames * kMixChannels), 0.0f);
    if (Result<void, ExporterError> mixed = mixInto(mix, mixedTo_, frames); !mixed)
        return fail(mixed.error());
    mixedTo_ += frames;
    // Works in place: the buffer goes in holding frames from mixedTo_ and comes out holding those
    // from position_.
    limiter_->process(mix);
    position_ += frames;
    return std::optional<std::vector<float>>{std::move(mix)};
}

double TimelineSound::position() const { return static_cast<double>(position_) / kMixRate; }
double TimelineSound::length() const { return static_cast<double>(total_) / kMixRate; }

// Returns whether any clip added frames. When none did, the file is still written, as silence of
// the full length.
Result<bool, ExporterError> mixTimelineSound(const TimelineSoundRequest& request, const std::filesystem::path& output,
                                            const std::function<bool()>& isCancelled)
{
    Result<std::unique_ptr<TimelineSound>, ExporterError> sound = TimelineSound::open(request, 0, isCancelled);
    if (!sound)
        return fail(sound.error());
    Result<std::unique_ptr<AudioFileWriter>, MediaError> writer = AudioFileWriter::create(output, {kMixRate, kMixChannels});
    if (!writer)
        return fail(ExporterError::writerFailed(writer.error().description()));
    for (;;) {
        Result<std::optional<std::vector<float>>, ExporterError> block = (*sound)->read(kBlockFrames);
        if (!block)
            return fail(block.error());
        if (!*block)
            break;
        if (Result<void, MediaError> written = (*writer)->write(**block); !written)
            return fail(ExporterError::writerFailed(written.error().description()));
    }
    // Finishing can fail like a write, so its result decides whether the file counts as made.
    if (Result<void, MediaError> finished = (*writer)->finish(); !finished)
        return fail(ExporterError::writerFailed(finished.error().description()));
    return (*sound)->heard();
}

// Cuts the clip's source range to its file: in at 3 and out at 20 of a 10 s file gives a start of
// 3 and a length of 7.
std::optional<AudioOnlyRange> audioOnlyRange(const Clip& clip, double fileSeconds)
{
    const double d = std::isfinite(fileSeconds) && fileSeconds > 0 ? fileSeconds : 0;
    // This comparison and the next are worded so that a value that is not a number falls to the
    // file's start or end.
    const double s = clip.sourceIn.seconds >= 0 ? clip.sourceIn.seconds : 0;
    double e = clip.sourceOut.seconds < d ? clip.sourceOut.seconds : d;
    // For an in point past the file's end, such as 12 in a 10 s file, the length becomes 0 instead
    // of negative.
    if (e < s)
        e = s;
    const double length = e - s;
    // The negation also rejects the undefined length an infinite in point leads to.
    if (!(length > 0))
        return std::nullopt;
    return AudioOnlyRange{s, length};
}
