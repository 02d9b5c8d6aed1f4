#pragma once

#include "Document/AudioConfig.h"
#include "Export/ExporterError.h"
#include "Document/SpeedRampPlan.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioTempo;
class AudioTrackMixer;
class TempFile;

// What the audio of one clip's export is made from.
struct ClipAudioRequest {
    std::filesystem::path recording;   // its audio tracks' roles as audioTrackRoles() reads them
    AudioConfig audio;
    // true: every audio track mixed with the clip's volumes, the system audio ducked under
    // the microphone's speech (when both are there) and the microphone cleaned by the noise
    // suppressor (on failure one log line, and the raw microphone is used). false: the first
    // audio track as it is.
    bool mix = false;
    // The part of the recording the picture shows and its time map; the audio follows it.
    SpeedRampPlan plan;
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
    std::vector<TempFile> intermediates_;
    std::unique_ptr<AudioTrackMixer> mixer_;
    bool mixerEnded_ = false;
    std::vector<float> carried_;          // mixed samples past the current span's end, from frame carriedAt_
    std::int64_t carriedAt_ = 0;
    std::size_t span_ = 0;
    std::int64_t spanEmitted_ = 0;        // output frames of the current span handed out
    std::unique_ptr<AudioTempo> tempo_;   // the current span's, when its speed is not 1
    std::vector<float> ready_;            // output samples of the current span not yet handed out
    bool spanSourceDone_ = false;
};
