#include "Analysis/LocalWhisper.h"

#include "Analysis/AudioAnalyzer.h"
#include "Analysis/NonSpeechFrames.h"
#include "Analysis/SpeechAudio.h"
#include "Analysis/SpeechPieces.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Support/UsableProcessors.h"

#include <QLocale>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>


#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>
#include <iterator>

namespace {

constexpr double kMinWordDuration = 0.05;
constexpr double kMinCaptionDuration = 0.25;
constexpr double kMaxCaptionSpan = 5.0;
// A track never louder than this (-60 dBFS) holds nothing to hear.
constexpr double kAudibleLevel = 0.001;
// The system audio falls silent this long before the microphone's voice is found to start.
constexpr double kVoiceOnsetMargin = 0.1;

LocalWhisperError failed(std::string detail)
{
    return {LocalWhisperError::Code::transcriptionFailed, std::move(detail)};
}

bool endsSentence(const std::string& text)
{
    // All three marks are ASCII, so the last byte is the last scalar when it is one of them.
    return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
}

// A voice the recogniser hears on its own: tracks of the file, each at its gain.
struct Voice {
    std::vector<AudioMixTrack> tracks;
};

// One transcription's feeding of the recognisers, voice after voice.
struct Listening {
    const SpeechModel& model;
    // Slot w belongs to the w-th recognising thread; loaded when a voice first needs it.
    std::vector<std::unique_ptr<SpeechRecognizer>>& recognizers;
    double maxPieceSeconds;
    std::stop_token stop;
    const LocalWhisper::Heard& heard;
    const LocalWhisper::Progress& progress;
    double toHear = 0;            // seconds of audio of all voices, 0 when unknown
    double fedSeconds = 0;        // of all voices so far; guarded by fedMutex while pieces are heard
    double finishedSeconds = 0;   // of the pieces heard whole; guarded by fedMutex
    std::mutex fedMutex;

    // The words of one voice, without those heard in a tone or a silence.
    Result<std::vector<RecognizedSegment>, LocalWhisperError> hear(AudioTrackMixer& samples);

private:
    // Makes the first `count` recognisers that are not loaded yet, one after the other:
    // PocketSphinx keeps its log file in one global that every decoder's start replaces, so
    // none is made while another one hears.
    Result<void, LocalWhisperError> load(std::size_t count);
    // The words of one piece, its times counted from its own first sample.
    Result<std::vector<RecognizedSegment>, LocalWhisperError> hearPiece(SpeechRecognizer& recognizer,
                                                                       std::span<const float> samples,
                                                                       const std::stop_token& given,
                                                                       const std::stop_token& halted);
    void pieceFinished(std::size_t samples);
};

Result<void, LocalWhisperError> Listening::load(std::size_t count)
{
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (recognizers[slot])
            continue;
        if (stop.stop_requested())
            return fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
        auto created = SpeechRecognizer::create(model);
        if (!created)
            return fail(LocalWhisperError{LocalWhisperError::Code::recognizerUnavailable, created.error().detail});
        recognizers[slot] = std::move(*created);
    }
    return {};
}

void Listening::pieceFinished(std::size_t samples)
{
    std::lock_guard lock(fedMutex);
    finishedSeconds += static_cast<double>(samples) / SpeechRecognizer::sampleRate;
    if (progress && !stop.stop_requested() && toHear > 0)
        progress(std::min(1.0, finishedSeconds / toHear));
}

Result<std::vector<RecognizedSegment>, LocalWhisperError> Listening::hearPiece(SpeechRecognizer& recognizer,
                                                                              std::span<const float> samples,
                                                                              const std::stop_token& given,
                                                                              const std::stop_token& halted)
{
    constexpr std::size_t kChunk = 4096;
    NonSpeechFrames nonSpeech;
    if (auto begun = recognizer.begin(); !begun)
        return fail(failed(begun.error().detail));
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
        if (given.stop_requested() || halted.stop_requested())
            return fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
        const std::span<const float> chunk = samples.subspan(at, std::min(kChunk, samples.size() - at));
        if (auto fed = recognizer.feed(chunk); !fed)
            return fail(failed(fed.error().detail));
        nonSpeech.feed(chunk);
        std::lock_guard lock(fedMutex);
        fedSeconds += static_cast<double>(chunk.size()) / SpeechRecognizer::sampleRate;
        if (heard)
            heard(fedSeconds);
    }
    auto segments = recognizer.finish();
    if (!segments)
        return fail(failed(segments.error().detail));
    // The recogniser hears a word in anything that sounds; a tone or a silence holds none.
    const std::vector<bool> withoutSpeech = nonSpeech.finish();
    std::erase_if(*segments, [&](const RecognizedSegment& segment) {
        return NonSpeechFrames::mostlyWithoutSpeech(withoutSpeech, segment.timestamp, segment.duration);
    });
    return std::move(*segments);
}

Result<std::vector<RecognizedSegment>, LocalWhisperError> Listening::hear(AudioTrackMixer& mixer)
{
    std::vector<float> samples;
    for (;;) {
        if (stop.stop_requested())
            return fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
        auto chunk = mixer.read();
        if (!chunk)
            return fail(failed(chunk.error().description()));
        if (!*chunk)
            break;
        samples.insert(samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
    }

    if (toHear <= 0)
        toHear = static_cast<double>(samples.size()) / SpeechRecognizer::sampleRate;

    // Pieces are taken in order by whichever recogniser is free; the first failure stops
    // the others, and after a stop no piece is begun.
    const std::vector<SpeechPiece> pieces = speechPieces(samples, maxPieceSeconds);
    std::vector<std::optional<Result<std::vector<RecognizedSegment>, LocalWhisperError>>> heardPieces(pieces.size());
    std::atomic<std::size_t> nextPiece{0};
    std::stop_source halt;
    auto work = [&](std::size_t slot) {
        while (!stop.stop_requested() && !halt.stop_requested()) {
            const std::size_t i = nextPiece++;
            if (i >= pieces.size())
                return;
            const std::size_t length = pieces[i].end - pieces[i].begin;
            auto words = hearPiece(*recognizers[slot], std::span(samples).subspan(pieces[i].begin, length), stop,
                                   halt.get_token());
            if (words)
                pieceFinished(length);
            else
                halt.request_stop();
            heardPieces[i] = std::move(words);
        }
    };
    // As many recognisers as there are pieces to share out, up to the bound.
    const std::size_t workers = std::min(recognizers.size(), pieces.size());
    if (auto loaded = load(workers); !loaded)
        return fail(loaded.error());
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 1; w < workers; ++w)
            threads.emplace_back([&, w] { work(w); });
        if (workers > 0)
            work(0);
    }

    // A cancel is what stopped the others; it is the answer, not their halt.
    std::optional<LocalWhisperError> failure;
    std::vector<std::vector<RecognizedSegment>> wordsOfPieces;
    for (auto& piece : heardPieces) {
        if (piece && !*piece) {
            if (!failure || failure->code == LocalWhisperError::Code::cancelled)
                failure = piece->error();
        } else if (piece) {
            wordsOfPieces.push_back(std::move(**piece));
        }
    }
    if (stop.stop_requested())
        return fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
    if (failure)
        return fail(*failure);
    return mergePieceWords(pieces, wordsOfPieces);
}

// The voices of `file` to hear one by one, the microphone's first; std::nullopt when all
// its tracks are heard as one mix (a file without both a microphone and a system audio track).
Result<std::optional<std::vector<Voice>>, LocalWhisperError> voicesOf(const std::filesystem::path& file)
{
    // A pipe can be read only once: its tracks are heard mixed.
    std::error_code fsError;
    if (!std::filesystem::is_regular_file(file, fsError))
        return std::nullopt;
    const std::optional<AudioTrackRoles> roles = audioTrackRoles(file);
    if (!roles || !roles->microphone || !roles->systemAudio)
        return std::nullopt;

    std::vector<int> microphoneTracks{*roles->microphone};
    microphoneTracks.insert(microphoneTracks.end(), roles->further.begin(), roles->further.end());
    std::vector<VoiceActivitySegment> spoken;
    double microphoneLoudest = 0;
    for (int track : microphoneTracks) {
        auto activity = AudioAnalyzer::voiceActivity(file, track);
        if (!activity)
            return fail(failed(activity.error().message()));
        spoken.insert(spoken.end(), activity->segments.begin(), activity->segments.end());
        microphoneLoudest = std::max(microphoneLoudest, activity->loudestWindow);
    }
    auto system = AudioAnalyzer::voiceActivity(file, *roles->systemAudio);
    if (!system)
        return fail(failed(system.error().message()));

    std::vector<Voice> voices;
    if (microphoneLoudest >= kAudibleLevel) {
        Voice microphone;
        for (int track : microphoneTracks)
            microphone.tracks.push_back(AudioMixTrack{file, track, {}});
        voices.push_back(std::move(microphone));
    }
    if (system->loudestWindow >= kAudibleLevel) {
        std::sort(spoken.begin(), spoken.end(),
                  [](const VoiceActivitySegment& a, const VoiceActivitySegment& b) { return a.start.seconds < b.start.seconds; });
        std::vector<std::pair<double, double>> muted;
        for (const VoiceActivitySegment& segment : AudioAnalyzer::mergeSegments(spoken, 0.0))
            muted.emplace_back(segment.start.seconds - kVoiceOnsetMargin, segment.end.seconds);
        // Silent wherever the microphone speaks; the times asked never decrease.
        auto gain = [muted = std::move(muted), next = std::size_t{0}](double seconds) mutable -> float {
            while (next < muted.size() && muted[next].second <= seconds)
                ++next;
            return next < muted.size() && muted[next].first <= seconds ? 0.0f : 1.0f;
        };
        voices.push_back(Voice{{AudioMixTrack{file, *roles->systemAudio, std::move(gain)}}});
    }
    return std::optional<std::vector<Voice>>{std::move(voices)};
}

}  // namespace

std::string LocalWhisperError::message() const
{
    switch (code) {
    case Code::transcriptionFailed: return "Transcription failed: " + detail;
    case Code::recognizerUnavailable: return "On-device speech recognition is not available on this system.";
    case Code::cancelled: return "Transcription cancelled.";
    }
    return {};
}

LocalWhisper& LocalWhisper::shared()
{
    static LocalWhisper instance;
    return instance;
}

LocalWhisper::LocalWhisper(SpeechModel model, TranscriptionPieces pieces)
    : model_(std::move(model)), pieces_(pieces)
{
    if (pieces_.recognizers == 0)
        pieces_.recognizers = static_cast<unsigned>(usableProcessors());
}
LocalWhisper::~LocalWhisper() = default;

QFuture<Result<CaptionsTrack, LocalWhisperError>> LocalWhisper::transcribe(const std::filesystem::path& file,
                                                                          std::optional<std::string> language,
                                                                          std::stop_token stop, Heard heard,
                                                                          Progress progress)
{
    return QtConcurrent::run([this, file, language = std::move(language), stop, heard = std::move(heard),
                              progress = std::move(progress)] { return transcribeNow(file, language, stop, heard, progress); });
}

Result<CaptionsTrack, LocalWhisperError> LocalWhisper::transcribeNow(const std::filesystem::path& file,
                                                                    const std::optional<std::string>& language,
                                                                    std::stop_token stop, const Heard& heard,
                                                                    const Progress& progress)
{
    const std::string locale = language.value_or(QLocale::system().name().toStdString());
    if (!model_.supports(locale))
        return fail(LocalWhisperError{LocalWhisperError::Code::recognizerUnavailable, "no model for " + locale});

    std::lock_guard lock(mutex_);
    // The first recogniser now, so that a missing model is told before anything is read;
    // the others once the pieces show how many can be busy. All go when this returns, and
    // their memory back to the system: the allocator would keep about half of it.
    const struct GiveBackOnReturn {
        ~GiveBackOnReturn() { malloc_trim(0); }
    } giveBack;
    std::vector<std::unique_ptr<SpeechRecognizer>> recognizers(pieces_.recognizers);
    auto created = SpeechRecognizer::create(model_);
    if (!created)
        return fail(LocalWhisperError{LocalWhisperError::Code::recognizerUnavailable, created.error().detail});
    recognizers.front() = std::move(*created);

    std::error_code fsError;
    if (!std::filesystem::exists(file, fsError))
        return fail(failed(file.string() + ": No such file"));
    Result<std::optional<std::vector<Voice>>, LocalWhisperError> voices = voicesOf(file);
    if (!voices)
        return fail(voices.error());

    Listening listening{model_, recognizers, pieces_.maxPieceSeconds, stop, heard, progress};
    if (!*voices) {
        Result<SpeechAudio, MediaError> audio = SpeechAudio::open(file);
        if (!audio)
            return fail(failed(audio.error().description()));
        listening.toHear = audio->seconds;
        auto segments = listening.hear(*audio->samples);
        if (!segments)
            return fail(segments.error());
        return buildCaptionsTrack(*segments);
    }

    std::vector<std::vector<RecognizedSegment>> heardVoices;
    for (Voice& voice : **voices) {
        Result<SpeechAudio, MediaError> audio = SpeechAudio::open(file, std::move(voice.tracks));
        if (!audio)
            return fail(failed(audio.error().description()));
        if (heardVoices.empty())
            listening.toHear = audio->seconds * static_cast<double>((*voices)->size());
        auto segments = listening.hear(*audio->samples);
        if (!segments)
            return fail(segments.error());
        heardVoices.push_back(std::move(*segments));
    }
    return captionsOfVoices(heardVoices);
}

CaptionsTrack LocalWhisper::captionsOfVoices(const std::vector<std::vector<RecognizedSegment>>& voices)
{
    // Each word with the voice it came from; a word that overlaps a word of an earlier voice
    // is dropped, so two voices are never heard at one time.
    std::vector<std::pair<RecognizedSegment, std::size_t>> words;
    for (std::size_t voice = 0; voice < voices.size(); ++voice)
        for (const RecognizedSegment& segment : voices[voice]) {
            const bool overlaps = std::any_of(words.begin(), words.end(), [&](const auto& word) {
                return word.second != voice && word.first.timestamp < segment.timestamp + segment.duration
                    && segment.timestamp < word.first.timestamp + word.first.duration;
            });
            if (!overlaps)
                words.emplace_back(segment, voice);
        }
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& a, const auto& b) { return a.first.timestamp < b.first.timestamp; });

    // A caption holds one voice's words: a turn to the other voice ends it.
    CaptionsTrack track{{}, CaptionsStyle::standard()};
    for (std::size_t from = 0; from < words.size();) {
        std::vector<RecognizedSegment> turn;
        std::size_t to = from;
        for (; to < words.size() && words[to].second == words[from].second; ++to)
            turn.push_back(words[to].first);
        CaptionsTrack captions = buildCaptionsTrack(turn);
        std::move(captions.captions.begin(), captions.captions.end(), std::back_inserter(track.captions));
        from = to;
    }
    return track;
}

CaptionsTrack LocalWhisper::buildCaptionsTrack(const std::vector<RecognizedSegment>& segments)
{
    CaptionsTrack track{{}, CaptionsStyle::standard()};
    if (segments.empty())
        return track;
    std::vector<CaptionWord> pending;
    double captionStart = segments.front().timestamp;
    double captionEnd = captionStart;

    auto flush = [&] {
        if (pending.empty())
            return;
        std::string joined;
        for (const CaptionWord& word : pending)
            joined += (joined.empty() ? "" : " ") + word.text;
        const std::string text = QString::fromStdString(joined).trimmed().toStdString();
        if (!text.empty())
            track.captions.push_back(Caption{Uuid::random(), ProjectTime{captionStart},
                                             ProjectTime{std::max(captionEnd - captionStart, kMinCaptionDuration)}, text,
                                             std::move(pending)});
        pending.clear();
    };

    for (std::size_t i = 0; i < segments.size(); ++i) {
        const RecognizedSegment& segment = segments[i];
        if (pending.empty())
            captionStart = segment.timestamp;
        const double duration = std::max(segment.duration, kMinWordDuration);
        pending.push_back(CaptionWord{ProjectTime{segment.timestamp}, ProjectTime{duration}, segment.text});
        captionEnd = segment.timestamp + duration;
        if (endsSentence(segment.text) || captionEnd - captionStart >= kMaxCaptionSpan || i + 1 == segments.size())
            flush();
    }
    flush();
    return track;
}
