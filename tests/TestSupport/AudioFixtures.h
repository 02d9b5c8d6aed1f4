#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs a command-line tool (flite, sox, ffmpeg, parec …) with these arguments, without a
// shell; true when it ran and exited with status 0. Its output goes to /dev/null.
bool runTool(const std::vector<std::string>& arguments);

// `text` spoken by flite's kal16 voice, written as 16 kHz mono 16-bit WAV at `path`.
bool writeSpokenWav(const std::string& text, const std::filesystem::path& path);

// The 16-bit samples of a WAV file converted by sox to raw 16 kHz mono, scaled to -1…1.
std::vector<float> readSamples16kMono(const std::filesystem::path& wav);

// Word error rate of `recognised` against `reference` (both lower case, single spaces):
// word-level edit distance divided by the reference's word count.
double wordErrorRate(const std::string& reference, const std::string& recognised);

// What the tool wrote to its standard output, or std::nullopt when it failed.
std::optional<std::string> toolOutput(const std::vector<std::string>& arguments);

// Records mono float samples at `sampleRate` from the PulseAudio source `source` (a
// monitor such as "test_out.monitor"): once the recording runs, `during` is called, and
// the recording goes on until `heardEnough` holds for what it holds so far (checked as
// samples arrive; a minute at most, which only a failing test waits out).
std::vector<float> recordWhile(const std::string& source, int sampleRate, const std::function<void()>& during,
                               const std::function<bool(const std::vector<float>&)>& heardEnough);

// The same, for a `during` that must wait for something to be heard first: it is handed a
// call that returns once what the recording holds so far satisfies the given test.
using WaitUntilHeard = std::function<void(const std::function<bool(const std::vector<float>&)>&)>;
std::vector<float> recordWhile(const std::string& source, int sampleRate,
                               const std::function<void(const WaitUntilHeard&)>& during,
                               const std::function<bool(const std::vector<float>&)>& heardEnough);

// A recording has heard enough once something louder than `level` was heard and then
// `quietSeconds` of nothing louder: a sound played in full.
std::function<bool(const std::vector<float>&)> soundThenQuiet(int sampleRate, float level = 0.01f,
                                                              double quietSeconds = 0.3);

// A null sink of its own on the test sound server, unloaded when the object goes away;
// a test that plays through it is not heard by other tests recording test_out.
class PrivateSink {
public:
    explicit PrivateSink(const std::string& name);
    ~PrivateSink();
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;
    bool loaded() const { return !module_.empty(); }
    std::string monitor() const { return name_ + ".monitor"; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string module_;
};

// The test microphone ("test_mic", the monitor of the null sink "test_mic_sink") as the
// default input, and that sink as the default output for players opened meanwhile (so the
// system audio hears them too); the test environment's defaults again afterwards.
class TestMicrophone {
public:
    TestMicrophone();
    ~TestMicrophone();
    TestMicrophone(const TestMicrophone&) = delete;
    TestMicrophone& operator=(const TestMicrophone&) = delete;
    bool chosen() const { return chosen_; }

private:
    bool chosen_ = false;
};

// Seconds from the first to the last sample louder than `level`; {0, 0} when none is.
std::pair<double, double> loudStretch(const std::vector<float>& samples, int sampleRate, float level = 0.01f);

// Peak absolute sample value.
float peak(const std::vector<float>& samples);

// Mono 16-bit 44.1 kHz WAV: a 440 Hz sine at half scale for `toneSeconds`, digital
// silence for `gapSeconds`, then the sine again for `toneSeconds`.
bool writeToneGapTone(const std::filesystem::path& path, double toneSeconds, double gapSeconds);

// One stretch of a generated sound track: flite speech in one of its voices, a 1 kHz sine
// at half scale, or digital silence.
struct SoundStretch {
    enum class Kind { speech, tone, silence };
    Kind kind = Kind::silence;
    double seconds = 0;          // tone and silence
    std::string text;            // speech
    std::string voice = "kal16"; // speech: slt, kal16, awb, rms …

    static SoundStretch speech(std::string text, std::string voice) { return {Kind::speech, 0, std::move(text), std::move(voice)}; }
    static SoundStretch tone(double seconds) { return {Kind::tone, seconds, {}, {}}; }
    static SoundStretch silence(double seconds) { return {Kind::silence, seconds, {}, {}}; }
};

// Where a stretch of speech landed in a generated movie, in seconds.
struct SpokenStretch {
    std::string text;
    double start = 0;
    double end = 0;
};

// Four sentences, in flite's slt and kal16 voices by turns, with silence around them and a
// 1 kHz tone between the first two and between the last two.
std::vector<SoundStretch> sentencesBetweenSilenceAndTone();

// A 64x48 H.264 movie whose one audio track, AAC at 48 kHz stereo, plays `stretches` in
// order. Speech is trimmed of flite's leading and trailing silence, so it starts and ends
// where the returned places say. std::nullopt when a tool failed.
std::optional<std::vector<SpokenStretch>> writeSpeechMovie(const std::filesystem::path& path,
                                                           const std::vector<SoundStretch>& stretches);

// Where the speech of each track of a recording landed.
struct RecordedVoices {
    std::vector<SpokenStretch> systemAudio;
    std::vector<SpokenStretch> microphone;
};

// A 64x48 H.264 movie as a recording with both inputs is written: a mono AAC track at
// 48 kHz named "System Audio" playing `systemAudio`, then one named "Microphone" playing
// `microphone`, both from the movie's start. std::nullopt when a tool failed.
std::optional<RecordedVoices> writeRecordingMovie(const std::filesystem::path& path,
                                                  const std::vector<SoundStretch>& systemAudio,
                                                  const std::vector<SoundStretch>& microphone);
