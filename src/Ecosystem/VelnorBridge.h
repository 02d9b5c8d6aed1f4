#pragma once

#include "Analysis/LocalWhisper.h"
#include "Document/CaptionsTrack.h"
#include "Ecosystem/VelnorOnlineClient.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

class ProjectBundle;

// The one way from the editor to the maker's sibling applications. Its working road is
// caption generation: the on-device recogniser gets the first try on the recording itself
// and, when it finds nothing, the recording's sound goes into a private temporary M4A file
// that Carrowen (the songwriting app) transcribes through its HTTP API on the loopback
// interface.
//
// Keeps nothing between calls, so generations may interleave. Every operation runs on the
// main thread as a QCoro task that starts when called; the waits (extraction and file
// reading on the thread pool, recognition, the HTTP exchange) leave the thread free.
class VelnorBridge {
public:
    // The three sibling endpoints, each made once.
    struct Endpoints {
        // Velnor Online, the maker's video service; the online client's own base address.
        static const QUrl& velnorOnline();
        // Carrowen's HTTP API: "http://localhost:8500".
        static const QUrl& carrowenAPI();
        // Struvian, the maker's broadcasting app: its URL scheme "velnor-struvian://".
        static const QUrl& struvianURL();
    };

    // The on-device recogniser's road: LocalWhisper::transcribe's.
    using Transcriber = std::function<QFuture<Result<CaptionsTrack, LocalWhisperError>>(
        const std::filesystem::path& file, std::optional<std::string> language, std::stop_token stop,
        LocalWhisper::Progress progress)>;
    // Told on the main thread how far a caption generation has come, from 0 to 1.
    using Progress = std::function<void(double fraction)>;

    struct Options {
        // The on-device recogniser; LocalWhisper::shared() when unset.
        Transcriber transcribe;
        // The port of Carrowen's API on localhost.
        int carrowenPort = 8500;
        // Without data for this long a transcription request fails; Carrowen may need
        // minutes for a long recording.
        std::chrono::milliseconds transcribeTimeout{300'000};
        // Where uploads go; VelnorOnlineClient::shared() when unset.
        VelnorOnlineClient* onlineClient = nullptr;
    };

    // The process's bridge, made on first use.
    static VelnorBridge& shared();

    VelnorBridge();
    explicit VelnorBridge(Options options);

    // Captions for the speech of a local audio or video file. `languageHint` is a locale
    // identifier handed unchanged to the recogniser and to Carrowen. Never fails: when
    // nothing was recognised or nothing could be reached the track is empty (with the
    // standard style), after a log line for each failure. May take minutes. Without
    // `asksCarrowen` only the on-device recogniser is tried. `progress` follows the
    // on-device recognition. A stop requested through `stop` ends the work soon after (the
    // recognisers at their next chunk, a request to Carrowen at once) and answers an empty
    // track; Carrowen is not asked after it.
    QCoro::Task<CaptionsTrack> generateCaptions(std::filesystem::path file,
                                                std::optional<std::string> languageHint = std::nullopt,
                                                bool asksCarrowen = true, std::stop_token stop = {},
                                                Progress progress = {});

    // Uploads the file to Velnor Online with no description; its public address. The
    // online client's errors come back unchanged.
    QCoro::Task<Result<QUrl, VelnorOnlineClient::ClientError>> upload(QString file, QString title);

    // Handing a project to Struvian is not possible yet: reads nothing of the bundle and
    // does nothing.
    void handOffToStruvian(const ProjectBundle& bundle);

private:
    QUrl transcribeURL() const;
    static QByteArray buildMultipartBody(const QByteArray& boundary, const QByteArray& audioData,
                                         const QString& audioFilename, const std::optional<std::string>& language);

    Options options_;
};
