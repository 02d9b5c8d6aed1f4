#pragma once

#include "Document/CaptionsTrack.h"
#include "Platform/Speech/SpeechRecognizer.h"
#include "Support/Result.h"

#include <QFuture>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct LocalWhisperError {
    enum class Code { transcriptionFailed, recognizerUnavailable, cancelled };
    Code code;
    std::string detail;   // transcriptionFailed: what went wrong

    std::string message() const;   // the text the user sees
    friend bool operator==(const LocalWhisperError&, const LocalWhisperError&) = default;
};

// How a transcription's audio is shared out: cut at pauses into pieces of at most
// `maxPieceSeconds`, heard side by side by `recognizers` recognisers (0: one per core).
struct TranscriptionPieces {
    double maxPieceSeconds = 30.0;
    unsigned recognizers = 0;
};

// Turns the speech in a media file into timed captions with per-word timings, on this
// machine. Transcriptions run one at a time, each on recognisers of its own that hear its
// pieces side by side: as many as its pieces can keep busy, loaded when it starts and freed
// when it ends, since each holds about 95 MB. No clock ends a transcription: on a busy
// machine it takes longer and still finishes, and the caller's stop ends it.
//
// A recording with a microphone and a system audio track is heard track by track, never as
// one mix in which two voices talking at once turn into nonsense: the microphone over its
// whole length, the system audio only where the microphone does not speak. A track that
// holds no sound at all is not heard. Every other file is heard with all its tracks mixed.
class LocalWhisper {
public:
    static LocalWhisper& shared();

    explicit LocalWhisper(SpeechModel model = SpeechModel::installed(), TranscriptionPieces pieces = {});
    ~LocalWhisper();
    LocalWhisper(const LocalWhisper&) = delete;
    LocalWhisper& operator=(const LocalWhisper&) = delete;

    // Told the seconds of audio fed to the recognisers so far (of every track heard on its
    // own, one after the other), after each chunk; called by one recognising thread at a time.
    using Heard = std::function<void(double seconds)>;
    // Told the share (0 to 1) of the audio whose pieces are finished, each time a piece is;
    // called by one recognising thread at a time, never once a stop has been requested.
    using Progress = std::function<void(double fraction)>;

    // `language` is a locale identifier ("en-US"); absent means the user's locale.
    // Requesting a stop through `stop` ends the transcription with `cancelled`. Runs on
    // the global thread pool; this object must outlive the future.
    QFuture<Result<CaptionsTrack, LocalWhisperError>> transcribe(const std::filesystem::path& file,
                                                                std::optional<std::string> language = std::nullopt,
                                                                std::stop_token stop = {}, Heard heard = {},
                                                                Progress progress = {});
    // The same on the calling thread.
    Result<CaptionsTrack, LocalWhisperError> transcribeNow(const std::filesystem::path& file,
                                                          const std::optional<std::string>& language,
                                                          std::stop_token stop = {}, const Heard& heard = {},
                                                          const Progress& progress = {});

    // Groups recognised words into captions: a caption ends after a word ending in ".",
    // "!" or "?", once it spans 5 s or more, or at the last word. Captions whose text is
    // blank are dropped. The standard caption style.
    static CaptionsTrack buildCaptionsTrack(const std::vector<RecognizedSegment>& segments);
    // Captions of voices heard one by one (the microphone, then the system audio), merged by
    // time: a word that overlaps a word of an earlier voice is dropped, and a caption holds
    // one voice's words, grouped as above.
    static CaptionsTrack captionsOfVoices(const std::vector<std::vector<RecognizedSegment>>& voices);

private:
    SpeechModel model_;
    TranscriptionPieces pieces_;
    std::mutex mutex_;   // one transcription at a time
};
