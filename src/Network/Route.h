#pragma once

#include "Document/Uuid.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AutomationPort;
class ServerLink;
struct ServerInfo;

using Json = nlohmann::json;

// What every route of one kind does on the server's thread before its own work:
//   own            nothing: the handler runs on the server's thread, checks its input
//                  and hops to the main thread itself (RouteCall::onMainThread)
//   mainThreadHop  nothing: straight to the main thread
//   fileLocation   body key "url" made into a location (400 when unusable)
//   clipAndBody    the {id} parsed (400 "Invalid clip ID"), then a body required (400 "Missing JSON body")
//   clipOnly       the {id} parsed (400 "Invalid clip ID")
// Every hop starts on the main thread with the same prologue: nothing when the server is
// gone, 503 "App not available" when the application is.
enum class RouteShape { own, mainThreadHop, fileLocation, clipAndBody, clipOnly };

// What the routes of one server remember between requests. Read and written on the main
// thread only.
struct RouteMemory {
    // A POST /recording/start is between its "Already recording" test and its start call.
    bool recordingStartInSetup = false;
};

// What the router hands a route.
struct RouteInput {
    std::optional<Json> body;      // present only when the text after the head is a JSON object
    std::string clipIdStr;         // the {id} component exactly as sent; empty without one
    std::optional<Uuid> clipId;    // set by the clip shapes
    std::optional<QUrl> location;  // set by the file-location shape
    std::string action;            // the route's fixed action word, when it has one
    std::string undoName;          // the undo step the route's change of the project becomes
};

// One routed request until its answer. Cheap to copy, and usable from any thread: the
// answer is always written on the server's thread. Answering after the server has gone
// does nothing.
class RouteCall {
public:
    RouteCall(std::shared_ptr<ServerLink> link, std::uint64_t connection, std::shared_ptr<const RouteInput> input);

    const RouteInput& input() const { return *input_; }
    const ServerInfo& server() const;

    // The one answer of the request; the body is written as compact JSON.
    void respond(int status, std::optional<Json> body = std::nullopt) const;
    // {"error": message}
    void respondError(int status, std::string_view message) const;

    // Runs `work` on the main thread after the prologue (see RouteShape).
    void onMainThread(std::function<void(AutomationPort& app)> work) const;

    // The {id} as a clip identifier, or a 400 "Invalid clip ID" answer and std::nullopt.
    std::optional<Uuid> clipIdOrAnswer() const;

    // What the routes of this server remember between requests; main thread only.
    RouteMemory& memory() const;

private:
    std::shared_ptr<ServerLink> link_;
    std::uint64_t connection_;
    std::shared_ptr<const RouteInput> input_;
};

// One line of the route table. A path component written "{id}" matches any one component.
// Handlers run once per request and answer through the call exactly once.
struct Route {
    using QueueHandler = std::function<void(const RouteCall& call)>;
    using MainThreadHandler = std::function<void(AutomationPort& app, const RouteCall& call)>;

    std::string_view method;
    std::string_view path;
    RouteShape shape = RouteShape::own;
    QueueHandler onQueue;                // the own shape
    MainThreadHandler onMainThread;      // every other shape, after its checks and the prologue
    std::string_view action = {};
    std::string_view undoNameKey = {};   // for a route that changes the open project: its step's name, by key

    // A route whose handler is not written yet is skipped, as if it were not in the table.
    bool inService() const { return shape == RouteShape::own ? bool(onQueue) : bool(onMainThread); }
};

// What GET /health reports about the server itself.
struct ServerInfo {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ServerInfo(std::string appVersion, Clock clock);

    const std::string appVersion;
    const Clock clock;
    const std::chrono::steady_clock::time_point startTime;
    std::atomic<std::uint16_t> port{0};   // the port listened on; 0 until the listener is ready

    // Whole seconds since the server was made, truncated.
    std::int64_t uptimeSeconds() const;
};
