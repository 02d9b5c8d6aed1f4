#pragma once

#include "Support/Result.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One recognised word with its place in the audio.
struct RecognizedSegment {
    std::string text;       // as recognised (alternate-pronunciation marks removed)
    double timestamp = 0;   // seconds from the first sample fed
    double duration = 0;    // seconds

    friend bool operator==(const RecognizedSegment&, const RecognizedSegment&) = default;
};

struct SpeechRecognizerError {
    enum class Code {
        unavailable,        // the model is missing or the decoder cannot start
        recognitionFailed,  // the decoder rejected the audio
    };
    Code code;
    std::string detail;

    friend bool operator==(const SpeechRecognizerError&, const SpeechRecognizerError&) = default;
};

// Where the acoustic model, language model and pronunciation dictionary live.
struct SpeechModel {
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;
    std::string language;   // primary language subtag the model recognises, e.g. "en"

    // Debian's pocketsphinx-en-us model.
    static SpeechModel installed();

    // True when a locale identifier ("en", "en-US", "en_GB.UTF-8") names the model's
    // language; the POSIX locales "C" and "POSIX" count as English.
    bool supports(std::string_view localeIdentifier) const;
};

// On-device speech recognition of 16 kHz mono audio, fed in pieces. A recogniser is
// used by one thread at a time; one utterance runs from begin() to finish().
class SpeechRecognizer {
public:
    static constexpr int sampleRate = 16000;

    // Loads the model: fails with `unavailable`, naming the missing file, when any part of
    // it is not installed.
    static Result<std::unique_ptr<SpeechRecognizer>, SpeechRecognizerError> create(const SpeechModel& model);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    const SpeechModel& model() const;

    // Starts a new utterance, heard as by a fresh recogniser; an unfinished one is discarded.
    Result<void, SpeechRecognizerError> begin();
    // Samples from -1 to 1 at `sampleRate`; values outside are clipped.
    Result<void, SpeechRecognizerError> feed(std::span<const float> samples);
    // Ends the utterance and returns its words in time order (silence and sentence marks
    // left out); an utterance without speech gives an empty list.
    Result<std::vector<RecognizedSegment>, SpeechRecognizerError> finish();

private:
    SpeechRecognizer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
