#include "Network/ProjectRoutes.h"

#include "Document/ProjectBundle.h"
#include "Document/TextLimits.h"
#include "Network/AwaitAnswer.h"
#include "Network/BodyKeys.h"
#include "Network/ClipReplies.h"
#include "App/AutomationPort.h"

#include <QCoreApplication>
#include <QFuture>

#include <filesystem>

namespace {

enum class ImportKind { video, audio };

// The reply of a finished import: the last clip of the open project, which is the new one
// unless something appended another meanwhile.
Json importReply(AutomationPort& app, ImportKind kind)
{
    const ProjectBundle* bundle = app.currentBundle();
    const Clip* last = bundle && !bundle->project().timeline.clips.empty() ? &bundle->project().timeline.clips.back()
                                                                           : nullptr;
    Json reply{{"ok", true}, {"clipId", last ? last->id.uuidString() : ""}, {"clipName", last ? last->name : ""}};
    if (kind == ImportKind::video)
        reply["duration"] = last ? roundedToHundredths(last->timelineDuration().seconds) : 0.0;
    return reply;
}

void handleImport(AutomationPort& app, const RouteCall& call, ImportKind kind)
{
    const QUrl location = *call.input().location;
    QFuture<Result<void, ApiError>> importing =
        kind == ImportKind::video ? app.importVideo(location) : app.importAudio(location);
    importing.then(QCoreApplication::instance(), [call, kind](const Result<void, ApiError>& imported) {
        if (!imported) {
            call.respondError(400, imported.error().message);
            return;
        }
        // Through the prologue again: the application may have gone while the file was read.
        call.onMainThread([call, kind](AutomationPort& app) { call.respond(200, importReply(app, kind)); });
    });
}

} // namespace

void handleProjectCreate(const RouteCall& call)
{
    const std::optional<Json>& body = call.input().body;
    if (refuseTextLongerThan(call, "name", maxTitleCharacters))
        return;
    const std::string name = stringKey(body, "name").value_or("Untitled");
    const std::int64_t width = wholeNumberKey(body, "width").value_or(1920);
    const std::int64_t height = wholeNumberKey(body, "height").value_or(1080);
    const std::int64_t frameRate = wholeNumberKey(body, "frameRate").value_or(60);
    call.onMainThread([call, name, width, height, frameRate](AutomationPort& app) {
        const Result<ProjectBundle*, ApiError> created = app.createProject(name, width, height, frameRate);
        if (!created) {
            call.respondError(500, created.error().message);
            return;
        }
        // The values as they were asked for, before the canvas minimums and the rate clamp.
        call.respond(200, Json{{"ok", true},
                               {"projectPath", (*created)->folder().string()},
                               {"name", name},
                               {"canvasSize", {{"width", width}, {"height", height}}},
                               {"frameRate", frameRate}});
    });
}

void handleProjectOpen(const RouteCall& call)
{
    const std::optional<std::string> path = stringKey(call.input().body, "path");
    if (!path || path->empty()) {
        call.respondError(400, "Missing 'path'");
        return;
    }
    // Relative to the current folder; a leading "~" is a folder name like any other.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(*path, error);
    if (error || !std::filesystem::exists(folder / "project.json", error)) {
        call.respondError(404, "No project.json at " + *path);
        return;
    }
    call.onMainThread([call, folder, text = *path](AutomationPort& app) {
        // Answered once the project is open; a project file that does not load becomes the
        // application's own alert.
        answerWhenDone(app.openProject(folder), call,
                       [call, text] { call.respond(200, Json{{"ok", true}, {"projectPath", text}}); });
    });
}

void handleImportVideo(AutomationPort& app, const RouteCall& call) { handleImport(app, call, ImportKind::video); }
void handleImportAudio(AutomationPort& app, const RouteCall& call) { handleImport(app, call, ImportKind::audio); }
