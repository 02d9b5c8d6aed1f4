/*
 * Produces a clip's audio as chunks on the output timeline, following a plan of spans that each
 * play a stretch of the recording at one speed. Preparation comes first: prepareRecordingMix()
 * does the slow work of noise suppression and speech analysis, and recordingMixTracks() turns its
 * result into mixer inputs with a gain curve each. ClipAudio::open() joins these to a mixer, and
 * repeated next() calls pull mixed samples, cut them at span ends, stretch them where the speed is
 * not 1 and fit them to the span's length in output frames.
 */
#include "Playback/ClipAudio.h"

#include "Analysis/AudioAnalyzer.h"
#include "Document/Clip.h"
#include "Effects/NoiseSuppressor.h"
#include "Playback/AudioMixPlan.h"
#include "Support/TempFile.h"
#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/AudioTempo.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Support/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const Log clipAudioLog{"Exporter"};

constexpr int kRate = ClipAudio::kSampleRate;
constexpr int kChannels = ClipAudio::kChannels;

using Cleaned = Result<std::optional<TempFile>, ExporterError>;

// The microphone (audio track `microphone`) through the noise suppressor into a private
// temporary file; nothing when that fails, after one log line.
Cleaned cleanedMicrophone(const std::filesystem::path& recording, int microphone, const std::function<bool()>& isCancelled)
{
    // Failure is reported as a success without a file, so the caller goes on with the raw
    // microphone. Cancellation is the only error this function returns.
    auto fallback = [](const std::string& why) -> Cleaned {
        clipAudioLog.info("noise suppression failed, falling back to raw mic: {}", why);
        return std::optional<TempFile>{};
    };
    Result<TempFile, std::string> raw = TempFile::inPrivateFolder("velnor-screen-mic-raw-", ".caf");
    if (!raw)
        return fallback(raw.error());
    {
        // Reader and writer live only in this block, so both are gone before the suppressor opens
        // the raw file.
        Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(recording);
        if (!reader)
            return fallback(reader.error().description());
        if (auto selected = (*reader)->selectAudioTrack(microphone); !selected)
            return fallback("source has no mic track to extract");
        if (auto format = (*reader)->setAudioOutput({kRate, kChannels}); !format)
            return fallback(format.error().description());
        Result<std::unique_ptr<AudioFileWriter>, MediaError> writer =
            AudioFileWriter::create(raw->path(), {kRate, kChannels});
        if (!writer)
            return fallback("mic extract failed: " + writer.error().description());
        for (;;) {
            if (isCancelled())
                return fail(ExporterError::cancelled());
            auto chunk = (*reader)->readAudio();
            if (!chunk)
                return fallback("mic extract failed: " + chunk.error().description());
            if (!*chunk)
                break;
            if (auto written = (*writer)->write((*chunk)->samples); !written)
                return fallback("mic extract failed: " + written.error().description());
        }
        if (auto finished = (*writer)->finish(); !finished)
            return fallback("mic extract failed: " + finished.error().description());
    }
    // The suppressor is not handed `isCancelled`, so this is the last chance to stop before it
    // runs.
    if (isCancelled())
        return fail(ExporterError::cancelled());
    Result<TempFile, std::string> cleaned = TempFile::inPrivateFolder("velnor-screen-ns-", ".caf");
    if (!cleaned)
        return fallback(cleaned.error());
    if (auto processed = NoiseSuppressor::process(raw->path(), cleaned->path()); !processed)
        return fallback(processed.error().message());
    return std::optional<TempFile>{std::move(*cleaned)};
}

// Output frames of span `index`: its grid length at the output rate; unbounded for a span
// without an end.
std::int64_t spanOutputFrames(const SpeedRampPlan& plan, std::size_t index)
{
    if (!std::isfinite(plan.spans[index].sourceEnd))
        return std::numeric_limits<std::int64_t>::max();
    // The boundaries are rounded, not the length, so the spans add up without drift. Boundaries at
    // frames 10.4 and 20.8 round to 10 and 21, giving spans of 10 and 11 frames; rounding each
    // length of 10.4 would give 20 in total.
    return std::llround(plan.outputStart(index + 1) * kRate) - std::llround(plan.outputStart(index) * kRate);
}

// The recording frame at which the span stops, exclusive; a span without an end gets a limit that
// no real frame reaches.
std::int64_t spanSourceEndFrame(const SpeedRampSpan& span)
{
    return std::isfinite(span.sourceEnd) ? std::llround(span.sourceEnd * kRate) : std::numeric_limits<std::int64_t>::max();
}

} // namespace

SpeechFinder speechAnalysis()
{
    // Each call builds its own analyzer, so the returned function carries no state between calls.
    return [](const std::filesystem::path& file, int audioTrack) {
        AudioAnalyzer analyzer;
        return analyzer.analyzeMicTrack(file, audioTrack).result();
    };
}

// Collects what the mix needs beyond the settings: track roles, duration, the cleaned microphone
// and the speech. Suppression runs before the speech search so that the search can use the cleaned
// file.
Result<RecordingMixSources, ExporterError> prepareRecordingMix(
    const std::filesystem::path& recording, const AudioConfig& audio, const std::function<bool()>& isCancelled,
    const std::optional<std::shared_ptr<const TempFile>>& cleaned, const std::optional<RecordingFacts>& facts,
    const SpeechFinder& findSpeech)
{
    std::optional<RecordingFacts> read = facts;
    if (!read) {
        Result<std::unique_ptr<MediaReader>, MediaError> source = MediaReader::open(recording);
        if (!source)
            return fail(ExporterError::readerFailed(source.error().description()));
        read = recordingFacts(**source);
    }
    RecordingMixSources sources;
    sources.roles = read->roles;
    // An unknown duration becomes 0, which clamps every speech segment to nothing, so no ducking
    // follows.
    sources.duration = read->duration ? read->duration->seconds() : 0;

    const std::optional<int> microphone = sources.roles.microphone;
    if (audio.noiseSuppression && microphone) {
        // `cleaned` has three states: absent means the file is made here, a pointer is used as it
        // is, and a null pointer inside means the raw microphone plays without another attempt.
        if (cleaned) {
            sources.cleanedMicrophone = *cleaned;
        } else {
            Cleaned made = cleanedMicrophone(recording, *microphone, isCancelled);
            if (!made)
                return fail(made.error());
            if (*made)
                sources.cleanedMicrophone = std::make_shared<const TempFile>(std::move(**made));
        }
    }
    if (isCancelled())
        return fail(ExporterError::cancelled());
    // The speech of the microphone: the system audio ducks under it, and sound clips do.
    if (audio.ducking && microphone) {
        const bool fromCleaned = sources.cleanedMicrophone != nullptr;
        // The cleaned file holds the microphone as its track 0, while in the recording it keeps
        // its own ordinal.
        Result<std::vector<VoiceActivitySegment>, AudioAnalysisError> found =
            findSpeech(fromCleaned ? sources.cleanedMicrophone->path() : recording, fromCleaned ? 0 : *microphone);
        if (!found)
            clipAudioLog.info("speech analysis failed, the system audio plays at its volume: {}", found.error().message());
        // A failed analysis leaves an empty list, not an absent one: the mix sees speech that was
        // looked for and contains no segments, and adds no dips.
        sources.speech = found ? *found : std::vector<VoiceActivitySegment>{};
    }
    // The speech search cannot be interrupted from here, so a cancellation during it is noticed
    // only now.
    if (isCancelled())
        return fail(ExporterError::cancelled());
    return sources;
}

std::vector<AudioMixTrack> recordingMixTracks(const std::filesystem::path& recording, const AudioConfig& audio,
                                              const RecordingMixSources& sources)
{
    const bool cleaned = sources.cleanedMicrophone != nullptr;
    const AudioMixPlan mix = planAudioMix(audio, sources.roles, cleaned, sources.speech, sources.duration);
    std::vector<AudioMixTrack> inputs;
    for (const AudioTrackMix& track : mix.tracks) {
        GainEnvelope envelope = GainEnvelope::fromCommands(track.commands);
        // The envelope is captured by value because the mixer calls the function after this loop's
        // variable is gone.
        inputs.push_back({track.fromCleanedMicrophone ? sources.cleanedMicrophone->path() : recording,
                          track.fromCleanedMicrophone ? 0 : track.sourceTrack,
                          [envelope](double seconds) { return envelope.gainAt(seconds); }});
    }
    return inputs;
}

ClipAudio::ClipAudio() = default;
ClipAudio::~ClipAudio() = default;

// Answers whether there is audio to play without preparing a mix. Known facts spare opening the
// recording; an empty plan needs neither.
Result<bool, ExporterError> ClipAudio::present(const ClipAudioRequest& request)
{
    if (request.plan.spans.empty())
        return false;
    if (request.facts)
        return request.facts->hasAudio;
    Result<std::unique_ptr<MediaReader>, MediaError> source = MediaReader::open(request.recording);
    if (!source)
        return fail(ExporterError::readerFailed(source.error().description()));
    return (*source)->audioTrack() != nullptr;
}

Result<std::unique_ptr<ClipAudio>, ExporterError> ClipAudio::open(const ClipAudioRequest& request,
                                                                const std::function<bool()>& isCancelled)
{
    Result<bool, ExporterError> present = ClipAudio::present(request);
    if (!present)
        return fail(present.error());
    // A null pointer is a success that means there is nothing to play; callers must tell it from
    // an error.
    if (!*present)
        return nullptr;

    std::unique_ptr<ClipAudio> audio(new ClipAudio());
    audio->plan_ = request.plan;
    std::vector<AudioMixTrack> inputs;
    if (!request.mix) {
        // Every audio track as recorded: the roles alone, nothing slow.
        const AudioConfig recorded{1, 1, false, false};
        Result<RecordingMixSources, ExporterError> sources =
            prepareRecordingMix(request.recording, recorded, isCancelled, std::nullopt, request.facts);
        if (!sources)
            return fail(sources.error());
        inputs = recordingMixTracks(request.recording, recorded, *sources);
    } else if (request.sources) {
        inputs = recordingMixTracks(request.recording, request.audio, *request.sources);
        // The mixer input names the cleaned file only by its path, so the shared pointer is held
        // here to keep its TempFile alive as long as this object.
        audio->cleanedMicrophone_ = request.sources->cleanedMicrophone;
    } else {
        Result<RecordingMixSources, ExporterError> sources =
            prepareRecordingMix(request.recording, request.audio, isCancelled, std::nullopt, request.facts);
        if (!sources)
            return fail(sources.error());
        inputs = recordingMixTracks(request.recording, request.audio, *sources);
        audio->cleanedMicrophone_ = sources->cleanedMicrophone;
    }
    // A later start: in a span at speed 1 the recording is read from the sample that plays
    // there; in one at another speed the span is stretched from its start, as the whole plan
    // stretches it, and what comes before the start is left out.
    double sourceStart = request.plan.spans.front().sourceStart;
    if (request.skipFrames > 0) {
        audio->skipTo_ = request.skipFrames;
        std::size_t span = 0;
        // Picks the last span that starts at or before the requested frame, with the same rounding
        // next() uses for chunk times. A start past the whole plan stays in the last span.
        while (span + 1 < request.plan.spans.size()
               && std::llround(request.plan.outputStart(span + 1) * kRate) <= request.skipFrames)
            ++span;
        audio->span_ = span;
        const std::int64_t spanStart = std::llround(request.plan.outputStart(span) * kRate);
        const SpeedRampSpan& at = request.plan.spans[span];
        sourceStart = at.sourceStart;
        // At speed 1 recording frames and output frames advance together. If the span starts at
        // output frame 1000 and the start is 1500, `into` is 500: reading begins 500 frames into
        // the span's source, and `spanEmitted_` counts those 500 as already delivered so that
        // times and span length still fit.
        if (at.speed == 1.0 && request.skipFrames > spanStart) {
            const std::int64_t into = request.skipFrames - spanStart;
            audio->spanEmitted_ = into;
            sourceStart = static_cast<double>(std::llround(at.sourceStart * kRate) + into) / kRate;
        }
    }
    Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer =
        AudioTrackMixer::open(std::move(inputs), {kRate, kChannels}, sourceStart);
    if (!mixer)
        return fail(ExporterError::readerFailed(mixer.error().description()));
    audio->mixer_ = std::move(*mixer);
    return audio;
}

// Closes the source side of the current span and moves what the tempo stage still holds into
// `ready_`. There is no tempo stage at speed 1, or when no samples reached the span.
Result<void, ExporterError> ClipAudio::finishSpan()
{
    spanSourceDone_ = true;
    if (!tempo_)
        return {};
    Result<void, MediaError> finished = tempo_->finish();
    // Pulled only after finish(), since the stage can hold back samples until it knows that no
    // more input comes.
    Result<std::vector<float>, MediaError> rest = finished ? tempo_->pull() : fail(finished.error());
    if (!rest)
        return fail(ExporterError::writerFailed(rest.error().description()));
    ready_.insert(ready_.end(), rest->begin(), rest->end());
    return {};
}

// Each pass of the loop does one thing: hand out ready samples, move to the next span, or fetch
// more of the recording. Fetching fills `ready_`, and the next pass fits it to the span and
// returns it. An empty optional means the end.
Result<std::optional<AudioChunk>, ExporterError> ClipAudio::next()
{
    for (;;) {
        if (span_ >= plan_.spans.size())
            return std::optional<AudioChunk>{};
        const SpeedRampSpan& span = plan_.spans[span_];
        const std::int64_t target = spanOutputFrames(plan_, span_);

        // A span whose recording ran to its end lasts exactly as long as its picture.
        if (spanSourceDone_ && !mixerEnded_) {
            const std::int64_t have = spanEmitted_ + static_cast<std::int64_t>(ready_.size() / kChannels);
            // With a target of 1000 frames, 700 emitted and 200 ready, 100 frames of silence are
            // added. When the mixer has ended nothing is padded, so the audio may stop before the
            // picture.
            if (have < target)
                ready_.resize(ready_.size() + static_cast<std::size_t>(target - have) * kChannels, 0.0f);
        }
        // Stretching can yield more frames than the span may last, and the surplus is cut. The
        // lower bound of 0 matters when a later start lies past the last span's end, where
        // `spanEmitted_` already exceeds the target.
        const std::int64_t room = std::max<std::int64_t>(target - spanEmitted_, 0);
        if (static_cast<std::int64_t>(ready_.size() / kChannels) > room)
            ready_.resize(static_cast<std::size_t>(room) * kChannels);
        if (!ready_.empty()) {
            AudioChunk chunk;
            chunk.sampleRate = kRate;
            chunk.channels = kChannels;
            // Taken before `spanEmitted_` advances, and counted from the span's rounded start, so
            // each span begins exactly on its place in the plan.
            std::int64_t at = std::llround(plan_.outputStart(span_) * kRate) + spanEmitted_;
            chunk.samples = std::move(ready_);
            ready_.clear();
            spanEmitted_ += static_cast<std::int64_t>(chunk.frames());
            if (at < skipTo_) {   // before a later start
                // For a chunk at 900 with 300 frames and a start at 1000, the first 100 frames go
                // and the other 200 are returned with time 1000.
                const std::int64_t dropped = std::min<std::int64_t>(skipTo_ - at, static_cast<std::int64_t>(chunk.frames()));
                chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + static_cast<std::ptrdiff_t>(dropped * kChannels));
                at += dropped;
                // The whole chunk lay before the start; `spanEmitted_` has counted it, so the loop
                // simply goes on.
                if (chunk.samples.empty())
                    continue;
            }
            chunk.time = MediaTimestamp{at, kRate};
            return std::optional<AudioChunk>{std::move(chunk)};
        }
        if (spanSourceDone_) {
            // No state changes on this return, so further calls give the same end.
            if (mixerEnded_ && carried_.empty())
                return std::optional<AudioChunk>{};   // the recording's audio ended before the plan
            ++span_;
            spanEmitted_ = 0;
            spanSourceDone_ = false;
            // A tempo stage is made for one speed, so the next span creates its own when it needs
            // one.
            tempo_.reset();
            continue;
        }

        // More of the recording for this span: what the last span left over, else the mixer.
        std::vector<float> samples;
        std::int64_t at = 0;
        if (!carried_.empty()) {
            samples = std::move(carried_);
            carried_.clear();
            at = carriedAt_;
        } else {
            // Read only when nothing is carried over, which keeps the samples in recording order.
            Result<std::optional<AudioChunk>, MediaError> mixed = mixer_->read();
            if (!mixed)
                return fail(ExporterError::readerFailed(mixed.error().description()));
            if (!*mixed) {
                mixerEnded_ = true;
                // The span is closed even though its source end was not reached, so that the
                // stretched tail still comes out on the next pass.
                if (Result<void, ExporterError> finished = finishSpan(); !finished)
                    return fail(finished.error());
                continue;
            }
            at = (*mixed)->time.ticks;
            samples = std::move((*mixed)->samples);
        }
        const std::int64_t end = spanSourceEndFrame(span);
        const std::int64_t frames = static_cast<std::int64_t>(samples.size() / kChannels);
        bool last = false;
        // With a span end at 1000 and a chunk at 900 of 300 frames, 100 frames stay and 200 are
        // carried to the next span, starting at 1000. A chunk that ends exactly at the end also
        // closes the span, with nothing carried; one wholly past it is carried whole.
        if (at + frames >= end) {
            const std::int64_t keep = std::clamp<std::int64_t>(end - at, 0, frames);
            carried_.assign(samples.begin() + static_cast<std::ptrdiff_t>(keep * kChannels), samples.end());
            carriedAt_ = at + keep;
            // Must follow the copy into `carried_`, which takes its frames from the part cut off
            // here.
            samples.resize(static_cast<std::size_t>(keep) * kChannels);
            last = true;
        }
        // Speed 1 bypasses the tempo stage, so the samples pass unchanged and the frame count
        // stays exact.
        if (span.speed == 1.0) {
            ready_.insert(ready_.end(), samples.begin(), samples.end());
        } else {
            if (!tempo_) {
                Result<std::unique_ptr<AudioTempo>, MediaError> made = AudioTempo::create(span.speed, {kRate, kChannels});
                if (!made)
                    return fail(ExporterError::writerFailed(made.error().description()));
                tempo_ = std::move(*made);
            }
            Result<void, MediaError> pushed = tempo_->push(samples);
            // The stage may have nothing to give yet; `ready_` then stays empty and the loop reads
            // on.
            Result<std::vector<float>, MediaError> out = pushed ? tempo_->pull() : fail(pushed.error());
            if (!out)
                return fail(ExporterError::writerFailed(out.error().description()));
            ready_.insert(ready_.end(), out->begin(), out->end());
        }
        // Done after this chunk's share has been pushed, as finishing the tempo stage earlier
        // would shut out the span's last samples.
        if (last)
            if (Result<void, ExporterError> finished = finishSpan(); !finished)
                return fail(finished.error());
    }
}

// The mix is needed as soon as one setting departs from those open() uses for audio as recorded:
// both volumes 1, no ducking, no noise suppression. The volumes are compared exactly, so even a
// tiny change counts.
bool audioMixNeeded(bool includeAudio, const Clip& clip)
{
    const AudioConfig& audio = clip.audio;
    return includeAudio
           && (audio.systemAudioVolume != 1.0 || audio.micVolume != 1.0 || audio.ducking || audio.noiseSuppression);
}
