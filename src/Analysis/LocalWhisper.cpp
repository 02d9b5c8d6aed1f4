#include "Analysis/LocalWhisper.h"

#include "Analysis/NonSpeechFrames.h"
#include "Analysis/SpeechAudio.h"

#include <QLocale>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <fmt/format.h>

#include <algorithm>

namespace {

constexpr double kMinWordDuration = 0.05;
constexpr double kMinCaptionDuration = 0.25;
constexpr double kMaxCaptionSpan = 5.0;

LocalWhisperError failed(std::string detail)
{
    return {LocalWhisperError::Code::transcriptionFailed, std::move(detail)};
}

bool endsSentence(const std::string& text)
{
    // All three marks are ASCII, so the last byte is the last scalar when it is one of them.
    return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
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

LocalWhisper::LocalWhisper(SpeechModel model, TranscriptionTimeLimit limit) : model_(std::move(model)), limit_(limit) {}
LocalWhisper::~LocalWhisper() = default;

QFuture<Result<CaptionsTrack, LocalWhisperError>> LocalWhisper::transcribe(const std::filesystem::path& file,
                                                                          std::optional<std::string> language,
                                                                          std::stop_token stop, Heard heard)
{
    return QtConcurrent::run([this, file, language = std::move(language), stop, heard = std::move(heard)] {
        return transcribeNow(file, language, stop, heard);
    });
}

Result<CaptionsTrack, LocalWhisperError> LocalWhisper::transcribeNow(const std::filesystem::path& file,
                                                                    const std::optional<std::string>& language,
                                                                    std::stop_token stop, const Heard& heard)
{
    const std::string locale = language.value_or(QLocale::system().name().toStdString());
    if (!model_.supports(locale))
        return fail(LocalWhisperError{LocalWhisperError::Code::recognizerUnavailable, "no model for " + locale});

    std::lock_guard lock(mutex_);
    const auto started = std::chrono::steady_clock::now();
    if (!recognizer_) {
        auto created = SpeechRecognizer::create(model_);
        if (!created)
            return fail(LocalWhisperError{LocalWhisperError::Code::recognizerUnavailable, created.error().detail});
        recognizer_ = std::move(*created);
    }

    std::error_code fsError;
    if (!std::filesystem::exists(file, fsError))
        return fail(failed(file.string() + ": No such file"));
    Result<SpeechAudio, MediaError> audio = SpeechAudio::open(file);
    if (!audio)
        return fail(failed(audio.error().description()));
    const double knownSeconds = audio->seconds;

    double fedSeconds = 0.0;
    auto overTime = [&] {
        const auto allowed = limit_.base + std::chrono::duration<double>(limit_.perAudioSecond
                                                                         * std::max(knownSeconds, fedSeconds));
        return std::chrono::steady_clock::now() - started > allowed;
    };
    auto timedOut = [&] {
        return failed(fmt::format("the recognizer did not finish within {:.0f} seconds",
                                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
    };

    NonSpeechFrames nonSpeech;
    if (auto begun = recognizer_->begin(); !begun)
        return fail(failed(begun.error().detail));
    for (;;) {
        if (stop.stop_requested())
            return fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
        if (overTime())
            return fail(timedOut());
        auto chunk = audio->samples->read();
        if (!chunk)
            return fail(failed(chunk.error().description()));
        if (!*chunk)
            break;
        if (auto fed = recognizer_->feed((*chunk)->samples); !fed)
            return fail(failed(fed.error().detail));
        nonSpeech.feed((*chunk)->samples);
        fedSeconds += static_cast<double>((*chunk)->frames()) / SpeechRecognizer::sampleRate;
        if (heard)
            heard(fedSeconds);
    }
    auto segments = recognizer_->finish();
    if (!segments)
        return fail(failed(segments.error().detail));
    if (stop.stop_requested())
        return fail(LocalWhisperError{LocalWhisperError::Code::cancelled, {}});
    if (overTime())
        return fail(timedOut());
    // The recogniser hears a word in anything that sounds; a tone or a silence holds none.
    const std::vector<bool> withoutSpeech = nonSpeech.finish();
    std::erase_if(*segments, [&](const RecognizedSegment& segment) {
        return NonSpeechFrames::mostlyWithoutSpeech(withoutSpeech, segment.timestamp, segment.duration);
    });
    return buildCaptionsTrack(*segments);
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
