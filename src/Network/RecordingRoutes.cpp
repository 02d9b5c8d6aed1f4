/*
 * Drives the recorder from HTTP calls. A start is read into a StartRequest, refused if the
 * recorder is busy, and then waits for a refresh of the sources before one is selected, the flags
 * are stored and capture begins; its answer follows a second later. The recordingStartInSetup flag
 * in the call's memory covers the wait for the refresh, so each way out of it has to clear the
 * flag. Steps that run later go through onMainThread again to be handed the application, and do
 * not keep the earlier reference.
 */
#include "Network/RecordingRoutes.h"

#include "Document/ProjectBundle.h"
#include "Network/AwaitAnswer.h"
#include "Network/ClipReplies.h"
#include "App/AutomationPort.h"
#include "Network/BodyKeys.h"
#include "Support/HomeFolder.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <system_error>
#include <unistd.h>

namespace {

using Kind = CaptureSource::Kind;

Json sourceObject(const CaptureSource& source)
{
    Json object = {{"id", source.id},
                   {"title", source.title},
                   {"subtitle", source.subtitle},
                   {"kind", std::string(rawValue(source.kind))},
                   {"width", wholeNumber(source.pixelSize.width)},
                   {"height", wholeNumber(source.pixelSize.height)}};
    // Present only for a source that carries one; otherwise the key is missing, not null.
    if (source.appBundleID)
        object["bundleID"] = *source.appBundleID;
    return object;
}

// Goes through QString because its lower-casing knows Unicode: "É" and "é" compare equal, which a
// byte-wise tolower on UTF-8 would not give.
QString lower(const std::string& text)
{
    return QString::fromStdString(text).toLower();
}

// What a start request asks for, read on the server's thread.
struct StartRequest {
    std::optional<std::string> source;      // "source", else "sourceId"
    std::optional<std::string> sourceType;  // lower-cased
    bool microphone = false;
    // On unless the body turns it off, whereas the microphone and the camera have to be asked for.
    bool systemAudio = true;
    bool camera = false;
    std::optional<std::string> outputDir;   // "outputDir", else "outputDirectory"; "~" expanded

    explicit StartRequest(const std::optional<Json>& body)
        : source(stringKey(body, "source"))
        , microphone(boolKey(body, "microphone").value_or(false))
        , systemAudio(boolKey(body, "systemAudio").value_or(true))
        , camera(boolKey(body, "camera").value_or(false))
        , outputDir(stringKey(body, "outputDir"))
    {
        // The second spelling is read only when the first yields nothing, so "source" wins when
        // both are given.
        if (!source)
            source = stringKey(body, "sourceId");
        if (std::optional<std::string> type = stringKey(body, "sourceType"))
            sourceType = lower(*type).toStdString();
        if (!outputDir)
            outputDir = stringKey(body, "outputDirectory");
        // Done after the fallback, so that both spellings get the same expansion.
        if (outputDir)
            outputDir = expandingTilde(*outputDir);
    }

    // Compares with lower-case words only, which holds because the constructor lowers the type:
    // "Screen" becomes "screen" and gives display. An unknown or absent type gives no filter, so
    // sources of every kind stay eligible.
    std::optional<Kind> kindFilter() const
    {
        if (sourceType == "display" || sourceType == "screen")
            return Kind::display;
        if (sourceType == "window")
            return Kind::window;
        if (sourceType == "app" || sourceType == "application")
            return Kind::app;
        return std::nullopt;
    }
};

// Id first, then the whole title ignoring case, then part of the title or the subtitle.
const CaptureSource* matchingSource(const std::vector<const CaptureSource*>& candidates, const std::string& text)
{
    // Each rule goes through the whole list before the next weaker one is tried, so list order
    // decides only between equals. With the titles "Notes 2" and "Notes", the text "notes" picks
    // the second: it matches whole, although "Notes 2" comes first and contains it.
    for (const CaptureSource* source : candidates)
        if (source->id == text)
            return source;
    const QString wanted = lower(text);
    for (const CaptureSource* source : candidates)
        if (lower(source->title) == wanted)
            return source;
    for (const CaptureSource* source : candidates)
        if (lower(source->title).contains(wanted) || lower(source->subtitle).contains(wanted))
            return source;
    return nullptr;
}

// The source the request selects from the refreshed list: the source's id, or an
// answer (404, 400) and std::nullopt.
std::optional<std::string> selectSource(AutomationPort& app, const StartRequest& request,
                                        const std::vector<CaptureSource>& sources, const RouteCall& call)
{
    const std::optional<Kind> filter = request.kindFilter();
    // These point into the caller's vector, which must outlive them; the result is a copied id, so
    // no pointer leaves the function.
    std::vector<const CaptureSource*> candidates;
    for (const CaptureSource& source : sources)
        if (!filter || source.kind == *filter)
            candidates.push_back(&source);

    // A source asked for by name is found or refused. It never falls through to the defaults
    // below, which could record something else than the client named.
    if (request.source && !request.source->empty()) {
        if (const CaptureSource* match = matchingSource(candidates, *request.source))
            return match->id;
        call.respondError(404, "No " + request.sourceType.value_or("source") + " matching '" + *request.source
                                   + "'. Use GET /sources to list.");
        return std::nullopt;
    }
    // A kind without a name takes the first source of that kind. If there is none, the choice goes
    // on below as if no kind had been given.
    if (filter && !candidates.empty())
        return candidates.front()->id;
    // The stored selection counts only while it is still in the refreshed list; a window closed
    // since then is passed over.
    if (const std::optional<std::string> current = app.selectedSourceID())
        for (const CaptureSource& source : sources)
            if (source.id == *current)
                return source.id;
    for (const CaptureSource& source : sources)
        if (source.kind == Kind::display)
            return source.id;
    if (!sources.empty())
        return sources.front().id;
    // Reached only with an empty list, since any source at all would have been returned above.
    call.respondError(400, "No capture sources available");
    return std::nullopt;
}

// After the sources were refreshed: select, store the flags, start.
void startSelected(AutomationPort& app, const StartRequest& request, const RouteCall& call)
{
    const std::vector<CaptureSource> sources = app.availableSources();
    const std::optional<std::string> selected = selectSource(app, request, sources, call);
    if (!selected)
        return;
    // Selection and flags must be stored before capture begins: apiBeginCaptureNoCountdown takes
    // no arguments, so it is handed none of them.
    app.setSelectedSourceID(selected);
    app.setIncludesMicrophone(request.microphone);
    app.setIncludesSystemAudio(request.systemAudio);
    app.setIncludesCamera(request.camera);
    std::string title;
    for (const CaptureSource& source : sources)
        if (source.id == *selected)
            title = source.title;
    app.apiBeginCaptureNoCountdown();

    // The answer tells whether capture began within the second; it never waits longer.
    QTimer::singleShot(std::chrono::seconds(1), QCoreApplication::instance(), [call, id = *selected, title, camera = request.camera] {
        call.onMainThread([call, id, title, camera](AutomationPort& later) {
            // "ok" says the start was carried out; "recording" says whether capture is running by
            // now and can still be false. The source and title are those selected a second ago,
            // not read again.
            Json reply{{"ok", true},
                       {"recording", later.isRecording()},
                       {"source", id},
                       {"sourceTitle", title},
                       {"outputDir", later.recordingsRootDirectory().string()}};
            if (camera) {
                // The key appears only when the camera was asked for, so its absence does not mean
                // that the camera failed.
                reply["camera"] = later.isFilmingCamera();
                // Asked for, and the recording runs without it.
                if (later.isRecording() && !later.isFilmingCamera())
                    reply["warning"] = "No camera found, or it could not start: recording without the camera";
            }
            call.respond(200, std::move(reply));
        });
    });
}

} // namespace

void handleListSources(AutomationPort& app, const RouteCall& call)
{
    // The list is read only after the refresh has finished, and from the application handed to the
    // inner closure, so the answer shows the refreshed sources.
    answerWhenDone(app.apiRefreshSources(), call, [call] {
        call.onMainThread([call](AutomationPort& refreshed) {
            Json sources = Json::array();
            for (const CaptureSource& source : refreshed.availableSources())
                sources.push_back(sourceObject(source));
            call.respond(200, Json{{"sources", std::move(sources)}});
        });
    });
}

void handleRecordingStart(const RouteCall& call)
{
    const StartRequest request(call.input().body);
    call.onMainThread([call, request](AutomationPort& app) {
        // A start still being set up (here or in the root state) or a stop under way
        // counts as recording, so that two starts never both go ahead.
        if (app.isRecording() || app.isCaptureStartingOrStopping() || call.memory().recordingStartInSetup) {
            call.respondError(409, "Already recording");
            return;
        }
        // Comes after the busy check, so that a refused start cannot move the folder of the
        // recording under way. An absent or empty folder leaves the current one in place.
        if (request.outputDir && !request.outputDir->empty())
            app.setRecordingsRootDirectory(*request.outputDir);
        // Set before the refresh begins, because a second start can arrive while it runs and would
        // otherwise pass the check above.
        call.memory().recordingStartInSetup = true;
        QFuture<void> refreshed = app.apiRefreshSources();
        QObject* mainThread = QCoreApplication::instance();
        refreshed
            .then(mainThread,
                  [call, request] {
                      call.onMainThread([call, request](AutomationPort& later) {
                          startSelected(later, request, call);
                          // Cleared only after startSelected returns, also when it found no source
                          // and answered with an error; otherwise later starts would keep getting
                          // 409.
                          call.memory().recordingStartInSetup = false;
                      });
                  })
            .onCanceled(mainThread, [call] {
                // A cancelled refresh skips the continuation above, so the flag has to be cleared
                // and the client answered here as well.
                call.memory().recordingStartInSetup = false;
                call.respondError(503, "App not available");
            });
    });
}

void handleRecordingStop(AutomationPort& app, const RouteCall& call)
{
    // Only isRecording counts here: a start that has not made it true yet gets the 409 and goes
    // on.
    if (!app.isRecording()) {
        call.respondError(409, "Not recording");
        return;
    }
    answerWhenDone(app.stopCapture(), call, [call] {
        call.onMainThread([call](AutomationPort& stopped) {
            // Every key has a default, so the reply keeps its shape without a project or with an
            // empty timeline. Both "diskFull" and "message" are added only when the disk filled.
            Json reply = {{"ok", true}, {"clipCount", 0}, {"clipId", ""}, {"filePath", ""},
                          {"projectPath", ""},  {"duration", 0}};
            if (const ProjectBundle* bundle = stopped.currentBundle()) {
                const std::vector<Clip>& clips = bundle->project().timeline.clips;
                reply["clipCount"] = static_cast<std::int64_t>(clips.size());
                reply["projectPath"] = bundle->folder().string();
                if (!clips.empty()) {
                    const Clip& last = clips.back();
                    reply["clipId"] = last.id.uuidString();
                    // Joined to the project's folder, so a path stored relative to it reaches the
                    // client complete.
                    reply["filePath"] = (bundle->folder() / last.sourceVideoPath).string();
                    reply["duration"] = roundedToHundredths(last.timelineDuration().seconds);
                }
            }
            // The disk filled: the clip holds the recording up to there.
            if (const std::optional<std::string> diskFull = stopped.lastRecordingDiskFull()) {
                reply["diskFull"] = true;
                reply["message"] = *diskFull;
            }
            call.respond(200, std::move(reply));
        });
    });
}

void handleGetOutputDir(AutomationPort& app, const RouteCall& call)
{
    call.respond(200, Json{{"outputDir", app.recordingsRootDirectory().string()},
                           {"default", app.defaultRecordingsRootDirectory().string()}});
}

void handleSetOutputDir(const RouteCall& call)
{
    std::optional<std::string> folder;
    // The first key that yields a string wins: with "path" as "/a" and "outputDirectory" as "/b"
    // the folder is "/a".
    for (const char* key : {"outputDir", "path", "outputDirectory"})
        if (!folder)
            folder = stringKey(call.input().body, key);
    if (!folder || folder->empty()) {
        call.respondError(400, "Missing 'outputDir' in request body");
        return;
    }
    call.onMainThread([call, path = std::filesystem::path(expandingTilde(*folder))](AutomationPort& app) {
        std::error_code error;
        // The error_code form reports failure without throwing, and a folder that already exists
        // is no error.
        std::filesystem::create_directories(path, error);
        const bool writable = !error && ::access(path.c_str(), W_OK) == 0;
        // Stored whether or not the folder could be created or written, and "ok" is true in both
        // cases; a client has to look at "writable".
        app.setRecordingsRootDirectory(path);
        call.respond(200, Json{{"ok", true}, {"outputDir", path.string()}, {"writable", writable}});
    });
}

void handleShowWindow(AutomationPort& app, const RouteCall& call)
{
    app.showWindow();
    // Says that showWindow was called and returned, not that the window is in front.
    call.respond(200, Json{{"ok", true}});
}
