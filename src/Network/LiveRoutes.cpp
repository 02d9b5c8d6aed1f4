/*
 * Serves the /live routes by reading LiveState or by handing a command to the OBS client. Handlers
 * that are given the port use it directly, while those given only the call check the body first
 * and queue the rest through onMainThread, which passes the port in. The helpers that can refuse a
 * request send the error answer themselves, so a caller that gets nothing back must return without
 * answering again.
 */
#include "Network/LiveRoutes.h"

#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "Live/ObsLiveClient.h"
#include "App/AutomationPort.h"
#include "Network/BodyKeys.h"

#include <chrono>

namespace {

using ConnectionState = LiveState::ConnectionState;

// std::visit picks the overload for the alternative held in `state.value`. There is no catch-all,
// so a new connection state does not compile until it is given a text here. Only a failure carries
// a detail: the reason "timeout" gives "failed: timeout".
std::string connectionName(const ConnectionState& state)
{
    struct Name {
        std::string operator()(const ConnectionState::Failed& failed) const { return "failed: " + failed.reason; }
        std::string operator()(const ConnectionState::Disconnected&) const { return "disconnected"; }
        std::string operator()(const ConnectionState::Connecting&) const { return "connecting"; }
        std::string operator()(const ConnectionState::Identifying&) const { return "identifying"; }
        std::string operator()(const ConnectionState::Loading&) const { return "loading"; }
        std::string operator()(const ConnectionState::Connected&) const { return "connected"; }
    };
    return std::visit(Name{}, state.value);
}

Json sceneNames(const LiveState& live)
{
    // An explicit array, so that having no scenes is written as [] and not as null.
    Json names = Json::array();
    for (const LiveState::Scene& scene : live.scenes())
        names.push_back(scene.name);
    return names;
}

Json currentScene(const LiveState& live)
{
    // The key stays in the answer with null when no scene is current.
    return live.currentScene() ? Json(*live.currentScene()) : Json(nullptr);
}

// The client when OBS is connected; else a 409 answer and nullptr.
ObsLiveClient* connectedClientOrAnswer(AutomationPort& app, const RouteCall& call)
{
    // The state is checked before ensureLiveClient(), so a refused command does not touch the
    // client.
    if (!app.liveState().connectionState().is<ConnectionState::Connected>()) {
        call.respondError(409, "Not connected to OBS");
        return nullptr;
    }
    return &app.ensureLiveClient();
}

// The body's non-empty string under `key`, or a 400 answer with `missing`.
std::optional<std::string> requiredName(const RouteCall& call, std::string_view key, std::string_view missing)
{
    std::optional<std::string> name = stringKey(call.input().body, key);
    // An absent value and an empty string are refused alike, so a caller that gets a name can
    // count on at least one character.
    if (!name || name->empty()) {
        call.respondError(400, missing);
        return std::nullopt;
    }
    return name;
}

} // namespace

void handleLiveStatus(AutomationPort& app, const RouteCall& call)
{
    const LiveState& live = app.liveState();
    // The configuration's password is never part of the answer.
    Json status = {{"connectionState", connectionName(live.connectionState())},
                   {"scenes", sceneNames(live)},
                   {"currentScene", currentScene(live)},
                   {"isStreaming", live.streamingStatus().isStreaming},
                   {"isRecording", live.recordingStatus().isRecording},
                   {"isLocked", live.isLocked()},
                   {"configHost", live.config().host},
                   {"configPort", live.config().port},
                   {"configLoadedFromDisk", live.configLoadedFromDisk()}};
    if (const std::optional<LiveState::Date>& started = live.streamingStatus().startedAt) {
        // Whole seconds and the fraction apart: a date's count of ticks has more digits than a double.
        const auto since = started->time_since_epoch();
        // A start 1700000000.25 s after the epoch gives `whole` = 1700000000 and a rest of 0.25,
        // which are added as doubles.
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
        status["streamStartedAt"] = double(whole.count()) + std::chrono::duration<double>(since - whole).count();
    }
    // Like streamStartedAt, the display and the error are left out of the answer when unset, where
    // currentScene is null.
    if (const std::optional<std::string>& display = live.cursorTracker().currentDisplay())
        status["cursorDisplay"] = *display;
    if (const std::optional<std::string>& error = live.lastError())
        status["lastError"] = *error;
    call.respond(200, std::move(status));
}

void handleLiveScenes(AutomationPort& app, const RouteCall& call)
{
    const LiveState& live = app.liveState();
    call.respond(200, Json{{"scenes", sceneNames(live)}, {"currentScene", currentScene(live)}});
}

void handleLiveConnect(AutomationPort& app, const RouteCall& call)
{
    // No check for a connection here, since this route is what asks for one. The 202 says that the
    // attempt was requested, not that it succeeded.
    app.ensureLiveClient().connect();
    call.respond(202, Json{{"ok", true}, {"note", "Poll /live/status for connection state"}});
}

void handleLiveDisconnect(AutomationPort& app, const RouteCall& call)
{
    // Not guarded by connectedClientOrAnswer either, so a disconnect is not refused with 409 while
    // a connection is still being made.
    app.ensureLiveClient().disconnect(false);
    call.respond(200, Json{{"ok", true}});
}

void handleLiveSetScene(const RouteCall& call)
{
    const std::optional<std::string> scene = requiredName(call, "scene", "Missing 'scene' field");
    if (!scene)
        return;
    // The call and the name are captured by value because the queued work can run after this
    // handler has returned and its locals are gone.
    call.onMainThread([call, scene = *scene](AutomationPort& app) {
        if (ObsLiveClient* client = connectedClientOrAnswer(app, call)) {
            client->setCurrentScene(scene);
            call.respond(200, Json{{"ok", true}, {"scene", scene}});
        }
    });
}

void handleLiveSetLock(const RouteCall& call)
{
    const std::optional<bool> locked = boolKey(call.input().body, "locked");
    // Tests whether a value was found, not what it is: {"locked": false} passes and unlocks.
    if (!locked) {
        call.respondError(400, "Missing 'locked' field (Bool)");
        return;
    }
    // The lock belongs to LiveState, so it can be set without a connection to OBS. Repeating a
    // request gets the same 200 although nothing is written.
    call.onMainThread([call, locked = *locked](AutomationPort& app) {
        // Setting the lock saves the switcher's settings: only a change is written.
        if (app.liveState().isLocked() != locked)
            app.liveState().setIsLocked(locked);
        call.respond(200, Json{{"ok", true}, {"locked", locked}});
    });
}

void liveSimpleCommand(const RouteCall& call)
{
    call.onMainThread([call](AutomationPort& app) {
        // The connection is checked before the action, so an unknown action gets 400 only while
        // OBS is connected and 409 otherwise.
        ObsLiveClient* client = connectedClientOrAnswer(app, call);
        if (!client)
            return;
        const std::string& action = call.input().action;
        if (action == "startStream")
            client->startStream();
        else if (action == "stopStream")
            client->stopStream();
        else if (action == "startRecord")
            client->startRecord();
        else if (action == "stopRecord")
            client->stopRecord();
        else {
            // Leaves before the 200 below, so that the call is answered once.
            call.respondError(400, "Unknown action: " + action);
            return;
        }
        call.respond(200, Json{{"ok", true}, {"action", action}});
    });
}

void handleLiveMute(const RouteCall& call)
{
    const std::optional<std::string> input = requiredName(call, "input", "Missing 'input' field");
    if (!input)
        return;
    call.onMainThread([call, input = *input](AutomationPort& app) {
        if (ObsLiveClient* client = connectedClientOrAnswer(app, call)) {
            // A toggle, so sending the same request twice undoes the first. The answer says
            // "toggled" because the resulting mute state is not known here.
            client->toggleMute(input);
            call.respond(200, Json{{"ok", true}, {"input", input}, {"action", "toggled"}});
        }
    });
}
