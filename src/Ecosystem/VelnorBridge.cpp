/*
 * Connects the application to speech recognition and to the online upload. generateCaptions asks
 * the local recogniser first and, only if that yields no captions and the caller allows it,
 * extracts the sound to a temporary M4A file, posts it to the transcription service and converts
 * the JSON reply. It reports no errors to its caller: a failure or a stop ends in an empty track
 * and a log line. The stop token is checked after each wait, before the result is looked at.
 * upload passes its work to the online client and hands back the public link.
 */
#include "Ecosystem/VelnorBridge.h"

#include "Document/Codec/JsonCodec.h"
#include "Ecosystem/HttpReply.h"
#include "Support/TempFile.h"
#include "Platform/Media/AudioFileWriter.h"
#include "Platform/Media/AudioTrackMixer.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const Log velnorBridgeLog{"VelnorBridge"};

// Lower bounds for caption and word durations, applied only to the remote reply; captions from the
// local recogniser pass through unchanged.
constexpr double kMinCaptionDuration = 0.1;
constexpr double kMinWordDuration = 0.05;
// What an M4A export of the platform writes: AAC, 44.1 kHz stereo.
constexpr AudioOutput kExtractedFormat{44100, 2};

// Carrowen's reply. Keys equal the field names; other keys are ignored.
struct TranscriptionWord {
    double start = 0;
    double end = 0;
    std::string text;
};

struct TranscriptionSegment {
    double start = 0;
    double end = 0;
    std::string text;
    std::optional<std::vector<TranscriptionWord>> words;  // absent or null: no word timings
};

struct TranscriptionResponse {
    std::vector<TranscriptionSegment> segments;
};

DecodeResult fromJson(const Json& json, TranscriptionWord& word)
{
    JsonObjectReader in(json);
    in.required("start", word.start);
    in.required("end", word.end);
    in.required("text", word.text);
    return in.finish();
}

DecodeResult fromJson(const Json& json, TranscriptionSegment& segment)
{
    JsonObjectReader in(json);
    in.required("start", segment.start);
    in.required("end", segment.end);
    in.required("text", segment.text);
    in.optional("words", segment.words);
    return in.finish();
}

// Decoding starts here and reaches segments and their words through the two overloads above.
DecodeResult fromJson(const Json& json, TranscriptionResponse& response)
{
    JsonObjectReader in(json);
    in.required("segments", response.segments);
    return in.finish();
}

// Stands for both "nothing recognised" and "failed or stopped"; a caller of generateCaptions
// cannot tell these apart from the track.
CaptionsTrack emptyTrack()
{
    return CaptionsTrack{{}, CaptionsStyle::standard()};
}

// Every reply segment becomes one caption, in reply order, with nothing sorted, merged
// or dropped; too short or reversed times get the smallest duration that can be shown.
CaptionsTrack captionsTrack(const TranscriptionResponse& response)
{
    CaptionsTrack track = emptyTrack();
    for (const TranscriptionSegment& segment : response.segments) {
        std::optional<std::vector<CaptionWord>> words;
        // Keeps two cases apart: without word timings the caption's words stay std::nullopt, while
        // an empty list in the reply becomes an empty vector.
        if (segment.words) {
            words.emplace();
            for (const TranscriptionWord& word : *segment.words)
                words->push_back(CaptionWord{ProjectTime{word.start},
                                             ProjectTime{std::max(word.end - word.start, kMinWordDuration)}, word.text});
        }
        // The start is kept and only the duration is raised: a segment from 3.0 to 2.5 becomes a
        // caption at 3.0 lasting 0.1.
        track.captions.push_back(Caption{Uuid::random(), ProjectTime{segment.start},
                                         ProjectTime{std::max(segment.end - segment.start, kMinCaptionDuration)},
                                         segment.text, std::move(words)});
    }
    return track;
}

// Every audio track of `input`, mixed at unity gain and encoded as AAC into `output`; given
// up when a stop is requested.
Result<void, std::string> extractAudio(const std::filesystem::path& input, const std::filesystem::path& output,
                                       std::stop_token stop)
{
    Result<std::vector<AudioMixTrack>, MediaError> tracks = everyAudioTrack(input);
    if (!tracks)
        return fail(tracks.error().description());
    Result<std::unique_ptr<AudioTrackMixer>, MediaError> mixer = AudioTrackMixer::open(std::move(*tracks), kExtractedFormat, 0);
    if (!mixer)
        return fail(mixer.error().description());
    Result<std::unique_ptr<AudioFileWriter>, MediaError> writer =
        AudioFileWriter::create(output, {kExtractedFormat.sampleRate, kExtractedFormat.channels});
    if (!writer)
        return fail(writer.error().description());
    for (;;) {
        // The stop is polled once per chunk, so a request takes effect after at most one read and
        // write.
        if (stop.stop_requested())
            return fail(std::string("cancelled"));
        Result<std::optional<AudioChunk>, MediaError> chunk = (*mixer)->read();
        if (!chunk)
            return fail(chunk.error().description());
        // Two layers of result: an error was handled above, and an empty optional is the normal
        // end of the sound.
        if (!*chunk)
            break;
        if (auto written = (*writer)->write((*chunk)->samples); !written)
            return fail(written.error().description());
    }
    // The output counts as complete only after finish succeeds; the early returns above skip it
    // and leave a partial file for the caller to remove.
    if (auto finished = (*writer)->finish(); !finished)
        return fail(finished.error().description());
    return {};
}

// True, after a log line, when the caller asked the generation to stop.
bool stopped(const std::stop_token& stop)
{
    if (!stop.stop_requested())
        return false;
    velnorBridgeLog.info("generateCaptions cancelled");
    return true;
}

Result<QByteArray, std::string> readWholeFile(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return fail(path.string() + ": " + file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error has to be checked before the
    // bytes are used.
    if (file.error() != QFileDevice::NoError)
        return fail(path.string() + ": " + file.errorString().toStdString());
    return bytes;
}

}  // namespace

// The endpoint functions build their URL on first use and return a reference to a static, which
// stays valid while the program runs.
const QUrl& VelnorBridge::Endpoints::velnorOnline()
{
    static const QUrl url = VelnorOnlineClient::defaultBaseURL();
    return url;
}

const QUrl& VelnorBridge::Endpoints::carrowenAPI()
{
    static const QUrl url(QStringLiteral("http://localhost:8500"));
    return url;
}

const QUrl& VelnorBridge::Endpoints::struvianURL()
{
    static const QUrl url(QStringLiteral("velnor-struvian://"));
    return url;
}

VelnorBridge& VelnorBridge::shared()
{
    static VelnorBridge bridge;
    return bridge;
}

VelnorBridge::VelnorBridge() : VelnorBridge(Options{}) {}

VelnorBridge::VelnorBridge(Options options) : options_(std::move(options))
{
    // A recogniser given in the options is kept; only an empty one is replaced. The shared
    // LocalWhisper is looked up when a transcription starts, not when the bridge is constructed.
    if (!options_.transcribe)
        options_.transcribe = [](const std::filesystem::path& file, std::optional<std::string> language,
                                 std::stop_token stop, LocalWhisper::Progress progress) {
            return LocalWhisper::shared().transcribe(file, std::move(language), std::move(stop), {}, std::move(progress));
        };
}

QUrl VelnorBridge::transcribeURL() const
{
    QUrl url = Endpoints::carrowenAPI();
    // The port from the options replaces the one in the base URL, so the 8500 written there does
    // not decide where the request goes.
    url.setPort(options_.carrowenPort);
    url.setPath(QStringLiteral("/transcribe"));
    return url;
}

// Parameters are taken by value because the coroutine still uses them after it has been suspended,
// when the caller's own objects may be gone. Progress covers the local recognition only; the
// remote path reports none.
QCoro::Task<CaptionsTrack> VelnorBridge::generateCaptions(std::filesystem::path file, std::optional<std::string> languageHint,
                                                          bool asksCarrowen, std::stop_token stop, Progress progress)
{
    // The recognising threads tell the main thread, one event per report; the application
    // object outlives every report.
    LocalWhisper::Progress relay;
    if (progress)
        relay = [shared = std::make_shared<Progress>(std::move(progress))](double fraction) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [shared, fraction] { (*shared)(fraction); },
                                      Qt::QueuedConnection);
        };
    // The recogniser prepares the file's sound itself, as for every other caller: an
    // encoded copy would only lose what it needs.
    QFuture<Result<CaptionsTrack, LocalWhisperError>> recognition = options_.transcribe(file, languageHint, stop, std::move(relay));
    const Result<CaptionsTrack, LocalWhisperError> local = co_await recognition;
    // Comes before the result is read, so a stop discards even a finished transcription and never
    // leads on to the remote service.
    if (stopped(stop))
        co_return emptyTrack();
    // A successful but empty result is treated like a failure and may go on to the remote service.
    if (local && !local->captions.empty())
        co_return *local;
    if (!asksCarrowen) {
        if (local)
            velnorBridgeLog.info("local transcription returned empty; Carrowen captions are off");
        else
            velnorBridgeLog.info("local transcription failed: {}; Carrowen captions are off", local.error().message());
        co_return emptyTrack();
    }
    if (local)
        velnorBridgeLog.info("local transcription returned empty, trying remote");
    else
        velnorBridgeLog.info("local transcription failed: {} — falling back to remote", local.error().message());

    // Owned by this call from here on: removed on every way out, whatever happened.
    Result<TempFile, std::string> audio = TempFile::inPrivateFolder("velnor-caption-", ".m4a");
    if (!audio) {
        velnorBridgeLog.error("generateCaptions failed: {}", audio.error());
        co_return emptyTrack();
    }
    // The path is copied for the worker functions, while `audio` stays in the coroutine's frame
    // and keeps the file in place until the call ends.
    const std::filesystem::path audioPath = audio->path();
    // Plain functions in named futures: GCC 12 destroys the captures of a lambda that is a
    // temporary of a co_await operand twice.
    QFuture<Result<void, std::string>> extraction = QtConcurrent::run(extractAudio, file, audioPath, stop);
    const Result<void, std::string> extracted = co_await extraction;
    // extractAudio reports a stop as the error "cancelled"; checking the token first keeps that
    // from being logged as a failure.
    if (stopped(stop))
        co_return emptyTrack();
    if (!extracted) {
        velnorBridgeLog.error("generateCaptions failed: {}", extracted.error());
        co_return emptyTrack();
    }

    // One random boundary per request, used in both the header and the body, which must agree.
    // "Boundary-" and a UUID without braces make 45 characters.
    const QByteArray boundary = "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QNetworkRequest request(transcribeURL());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
    request.setTransferTimeout(static_cast<int>(options_.transcribeTimeout.count()));

    // Reading also runs on a worker thread, so a long recording does not block the thread that
    // started this call.
    QFuture<Result<QByteArray, std::string>> reading = QtConcurrent::run(readWholeFile, audioPath);
    const Result<QByteArray, std::string> audioData = co_await reading;
    if (stopped(stop))
        co_return emptyTrack();
    if (!audioData) {
        velnorBridgeLog.error("generateCaptions failed: {}", audioData.error());
        co_return emptyTrack();
    }
    // Only the temporary file's name is sent, not its folder or the name of the user's file.
    const QByteArray body = buildMultipartBody(boundary, *audioData, QString::fromStdString(audioPath.filename().string()),
                                               languageHint);

    // The reply's finished signal resumes this coroutine; the manager is its parent and must
    // outlive that emission.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> network(new QNetworkAccessManager);
    QNetworkReply* sent = network->post(request, body);
    // Queued, so that the stop's requester never runs this coroutine to its end inside the
    // request; the callback is gone before the reply is deleted.
    const std::stop_callback abortOnStop(
        stop, [sent] { QMetaObject::invokeMethod(sent, &QNetworkReply::abort, Qt::QueuedConnection); });
    // An abort also finishes the reply, so this wait ends after a stop too, and the check below
    // then hides the resulting network error.
    const HttpReply reply = co_await finished(sent);
    if (stopped(stop))
        co_return emptyTrack();
    if (reply.failure) {
        velnorBridgeLog.error("generateCaptions failed: {}", *reply.failure);
        co_return emptyTrack();
    }
    // Reached only when the exchange itself worked. A reply without a status is not turned away
    // here and goes on to the decoder.
    if (reply.status && !reply.isSuccess()) {
        velnorBridgeLog.error("transcribe HTTP {}", *reply.status);
        co_return emptyTrack();
    }
    // The view points into reply.body, which lives in the coroutine's frame through the decoding.
    const Result<TranscriptionResponse, CodecError> response = decodeDocument<TranscriptionResponse>(
        std::string_view(reply.body.constData(), static_cast<std::size_t>(reply.body.size())));
    if (!response) {
        velnorBridgeLog.error("generateCaptions failed: {}", response.error().description());
        co_return emptyTrack();
    }
    co_return captionsTrack(*response);
}

// Writes the file part, then a language part when a hint is given, then the closing boundary.
// Without a hint the field is left out altogether, not sent empty.
QByteArray VelnorBridge::buildMultipartBody(const QByteArray& boundary, const QByteArray& audioData,
                                            const QString& audioFilename, const std::optional<std::string>& language)
{
    QByteArray body;
    // Room for the sound, up to three uses of the boundary and the header lines, so the large
    // buffer is not copied while it grows; a longer file name costs only another allocation.
    body.reserve(audioData.size() + 4 * boundary.size() + 256);
    body += "--" + boundary + "\r\n";
    // The name goes in unchanged and must hold no quote or line break; generateCaptions passes the
    // generated name of its temporary file.
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + audioFilename.toUtf8() + "\"\r\n";
    body += "Content-Type: audio/mp4\r\n\r\n";
    body += audioData;
    // Ends the part: this line break belongs to the boundary that follows, not to the sound.
    body += "\r\n";
    if (language && !language->empty()) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"language\"\r\n\r\n";
        body += QByteArray::fromStdString(*language);
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<Result<QUrl, VelnorOnlineClient::ClientError>> VelnorBridge::upload(QString file, QString title)
{
    // A client set in the options takes precedence over the shared one. The reference is used
    // across the wait below, so that client must live until the upload ends.
    VelnorOnlineClient& client = options_.onlineClient ? *options_.onlineClient : VelnorOnlineClient::shared();
    const Result<VelnorOnlineClient::UploadResult, VelnorOnlineClient::ClientError> uploaded =
        co_await client.upload(std::move(file), std::move(title), std::nullopt, [](const VelnorOnlineClient::UploadProgress&) {});
    // The client's error is passed on unchanged; on success only the public link is kept from the
    // result, and progress reports are ignored.
    if (!uploaded)
        co_return fail(uploaded.error());
    co_return uploaded->publicURL;
}

void VelnorBridge::handOffToStruvian(const ProjectBundle&) {}
