/*
 * Turns application and server state into JSON replies without changing any of it. Handlers that
 * are given an AutomationPort read it directly and respond before they return; the health reply
 * needs only the server object, and the single-clip lookup checks its identifier before it passes
 * a closure to onMainThread. Whatever needs a project goes through bundleOrAnswer, where a null
 * result means the 404 has already been sent and the caller must return without responding again.
 */
#include "Network/ReadRoutes.h"

#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Network/ClipReplies.h"
#include "App/AutomationPort.h"

#include <fmt/format.h>

namespace {

Json trackObject(const Timeline::Track& track)
{
    return {{"id", track.id.uuidString()}, {"name", track.name},       {"kind", std::string(rawValue(track.kind))},
            {"muted", track.muted},         {"locked", track.locked}, {"visible", track.visible}};
}

Json clipSummaries(const Timeline& timeline)
{
    // Made an array up front, so that a timeline without clips is answered as [] and clients can
    // always iterate.
    Json clips = Json::array();
    for (const Clip& clip : timeline.clips)
        clips.push_back(clipSummary(clip));
    return clips;
}

// The open project, or a 404 "No project open" answer and nullptr.
const ProjectBundle* bundleOrAnswer(AutomationPort& app, const RouteCall& call)
{
    const ProjectBundle* bundle = app.currentBundle();
    if (!bundle)
        call.respondError(404, "No project open");
    return bundle;
}

} // namespace

void handleHealth(const RouteCall& call)
{
    // 3725 seconds give 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, so "01:02:05". The hours
    // do not wrap at a day: 90000 seconds read "25:00:00".
    const std::int64_t s = call.server().uptimeSeconds();
    call.respond(200, Json{{"service", "velnor-screen"},
                           {"version", call.server().appVersion},
                           {"port", call.server().port.load()},
                           {"uptime", fmt::format("{:02}:{:02}:{:02}", s / 3600, s % 3600 / 60, s % 60)},
                           {"uptimeSeconds", s}});
}

void handleStatus(AutomationPort& app, const RouteCall& call)
{
    Json status = {{"screen", std::string(rawValue(app.screen()))},
                   {"isRecording", app.isRecording()},
                   {"isExporting", app.isExporting()},
                   {"isImporting", app.isImporting()},
                   {"hasProject", app.currentBundle() != nullptr}};
    // Without a project these three keys are left out, not sent empty; "hasProject" tells a client
    // which shape it has.
    if (const ProjectBundle* bundle = app.currentBundle()) {
        status["projectName"] = bundle->project().name;
        status["projectPath"] = bundle->folder().string();
        status["clipCount"] = static_cast<std::int64_t>(bundle->project().timeline.clips.size());
    }
    // A recording the application ended itself when the disk filled: a client polling for
    // the end of its recording learns why.
    if (const std::optional<std::string> diskFull = app.lastRecordingDiskFull())
        status["lastRecordingDiskFull"] = *diskFull;
    call.respond(200, std::move(status));
}

void handleProjectInfo(AutomationPort& app, const RouteCall& call)
{
    const ProjectBundle* bundle = bundleOrAnswer(app, call);
    if (!bundle)
        return;
    const Project& project = bundle->project();
    Json tracks = Json::array();
    for (const Timeline::Track& track : project.timeline.tracks)
        tracks.push_back(trackObject(track));
    // "clipCount" and "clips" come from the same list, so they agree; "duration" comes from the
    // time map and need not equal the sum of the clips' durations.
    call.respond(200, Json{{"id", project.id.uuidString()},
                           {"name", project.name},
                           {"canvasSize", sizeObject(project.canvasSize)},
                           {"frameRate", project.frameRate},
                           // What the preview plays and the export writes: the picture, gaps closed.
                           {"duration", roundedToHundredths(timeMap(project.timeline).length)},
                           {"clipCount", static_cast<std::int64_t>(project.timeline.clips.size())},
                           {"clips", clipSummaries(project.timeline)},
                           {"tracks", std::move(tracks)},
                           {"projectPath", bundle->folder().string()},
                           {"notes", project.notes}});
}

void handleListClips(AutomationPort& app, const RouteCall& call)
{
    if (const ProjectBundle* bundle = bundleOrAnswer(app, call))
        call.respond(200, Json{{"clips", clipSummaries(bundle->project().timeline)}});
}

void handleGetClip(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    if (!id)
        return;
    // The closure copies the call and the identifier, so it needs none of this function's locals
    // if it runs after the return. The project is looked up inside it, which keeps the bundle
    // pointer from crossing threads.
    call.onMainThread([call, id = *id](AutomationPort& app) {
        const ProjectBundle* bundle = bundleOrAnswer(app, call);
        if (!bundle)
            return;
        if (const Clip* clip = bundle->project().timeline.clip(id))
            call.respond(200, clipDetail(*clip));
        else
            call.respondError(404, "Clip not found: " + call.input().clipIdStr);
    });
}
