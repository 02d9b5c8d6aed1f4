#pragma once

#include "Analysis/AudioAnalyzer.h"
#include "Document/AudioConfig.h"
#include "Playback/ExporterError.h"
#include "Playback/RecordingFacts.h"
#include "Document/SpeedRampPlan.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"
#include "Support/TempFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Clip;

class AudioTempo;

// What a recording's mix is worked out from, the slow part of it: the microphone cleaned by
// the noise suppressor and the speech the system audio ducks under. Made once, read by the
// export and by the preview alike.
struct RecordingMixSources {
    AudioTrackRoles roles;   // which audio track is the system audio, which the microphone
    double duration = 0;     // seconds of the recording
    // With noise suppression on and a microphone: the cleaned microphone, unless the noise
    // suppressor failed (one log line; the raw microphone plays). Null otherwise.
    std::shared_ptr<const TempFile> cleanedMicrophone;
    // With ducking on and a microphone: the microphone's speech (of the cleaned one when
    // there is one). An analysis that fails finds none, after one log line: the system
    // audio then plays at its volume, as it does where nobody speaks.
    std::optional<std::vector<VoiceActivitySegment>> speech;
};

// Finds the speech of audio track `audioTrack` (0 = the first) of `file`, which the system
// audio ducks under. Called on any thread.
using SpeechFinder = std::function<Result<std::vector<VoiceActivitySegment>, AudioAnalysisError>(
    const std::filesystem::path& file, int audioTrack)>;
// The on-device voice activity analysis (AudioAnalyzer).
SpeechFinder speechAnalysis();

// Works out the sources for `audio`'s noise suppression and ducking switches (the volumes
// play no part), the speech found by `findSpeech`. `isCancelled` is read between the steps
// (then the error is cancelled). The cleaned microphone lives in the private export folder
// while the result holds it. `cleaned`, when given, is the recording's microphone cleaned
// before (null: the noise suppressor failed then), used instead of cleaning it again.
// `facts`, when given, are the recording's, read before: its roles and length are taken
// from them.
Result<RecordingMixSources, ExporterError> prepareRecordingMix(
    const std::filesystem::path& recording, const AudioConfig& audio, const std::function<bool()>& isCancelled,
    const std::optional<std::shared_ptr<const TempFile>>& cleaned = std::nullopt,
    const std::optional<RecordingFacts>& facts = std::nullopt, const SpeechFinder& findSpeech = speechAnalysis());

// The mix of a recording as its Audio tab sets it: every audio track with the gain curve
// of its volume (the system audio's ducked under the speech), the microphone taken from
// the cleaned one when there is one. Gains are asked at times of the recording.
std::vector<AudioMixTrack> recordingMixTracks(const std::filesystem::path& recording, const AudioConfig& audio,
                                              const RecordingMixSources& sources);

// What the audio of one clip's export is made from.
struct ClipAudioRequest {
    std::filesystem::path recording;   // its audio tracks' roles as audioTrackRoles() reads them
    AudioConfig audio;
    // true: every audio track mixed with the clip's volumes, the system audio ducked under
    // the microphone's speech (when both are there) and the microphone cleaned by the noise
    // suppressor (on failure one log line, and the raw microphone is used). false: every
    // audio track as recorded, summed.
    bool mix = false;
    // The part of the recording the picture shows and its time map; the audio follows it.
    SpeedRampPlan plan;
    // With `mix`: the mix's slow part made before (see prepareRecordingMix), used as it is.
    std::shared_ptr<const RecordingMixSources> sources{};
    // Output frames of the plan left out at its start: the audio begins there, each sample
    // as it is when the whole plan plays.
    std::int64_t skipFrames = 0;
    // The recording's facts, where it was opened before: it is not opened again to ask.
    std::optional<RecordingFacts> facts{};
};

// The audio of one clip's export, 48 kHz stereo float, made while the picture renders: the
// recording's tracks mixed from the plan's first source time on, each span of the plan
// played at its speed (pitch kept) and lasting exactly as long as the picture's span.
class ClipAudio {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    // Nothing when the recording has no audio track. The noise suppression and the speech
    // analysis run here, before the first chunk; `isCancelled` is read between their steps
    // (then the error is cancelled). Their intermediate files live in the private export
    // folder and go with this object.
    static Result<std::unique_ptr<ClipAudio>, ExporterError> open(const ClipAudioRequest& request,
                                                                const std::function<bool()>& isCancelled);
    // Whether open() makes any audio: the plan shows something and the recording has an
    // audio track. Quick: nothing is prepared. A recording that cannot be opened is
    // readerFailed with the reader's text.
    static Result<bool, ExporterError> present(const ClipAudioRequest& request);
    ~ClipAudio();
    ClipAudio(const ClipAudio&) = delete;
    ClipAudio& operator=(const ClipAudio&) = delete;

    // The next chunk; its time is the export's (from zero). std::nullopt at the end of the
    // plan, or earlier when the recording's audio ends first. A read error of the
    // recording's audio is readerFailed with the reader's text.
    Result<std::optional<AudioChunk>, ExporterError> next();

private:
    ClipAudio();
    Result<void, ExporterError> finishSpan();

    SpeedRampPlan plan_;
    std::shared_ptr<const TempFile> cleanedMicrophone_;
    std::unique_ptr<AudioTrackMixer> mixer_;
    bool mixerEnded_ = false;
    std::vector<float> carried_;          // mixed samples past the current span's end, from frame carriedAt_
    std::int64_t carriedAt_ = 0;
    std::size_t span_ = 0;
    std::int64_t spanEmitted_ = 0;        // output frames of the current span handed out
    std::unique_ptr<AudioTempo> tempo_;   // the current span's, when its speed is not 1
    std::vector<float> ready_;            // output samples of the current span not yet handed out
    bool spanSourceDone_ = false;
    std::int64_t skipTo_ = 0;             // output frames before it are made and left out
};

// True when the job includes audio (`includeAudio`) and the clip's audio settings are not a plain copy:
// a volume other than exactly 1, ducking or noise suppression.
bool audioMixNeeded(bool includeAudio, const Clip& clip);
