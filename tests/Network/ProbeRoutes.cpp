/*
 * Builds a route table whose handlers answer with what they were handed, so a test can read the
 * router's work from the reply. Handlers with the `own` shape are wrapped by a helper that raises
 * the shared counter first; the other routes share one handler that raises it itself, calls the
 * application port and describes the call.
 */
#include "ProbeRoutes.h"

#include "App/AutomationPort.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace {

bool onMainThread()
{
    // Needs a live QCoreApplication, whose thread is taken as the main one.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

Json describe(const RouteCall& call)
{
    const RouteInput& input = call.input();
    return {{"mainThread", onMainThread()},
            {"clipId", input.clipId ? Json(input.clipId->uuidString()) : Json(nullptr)},
            {"location", input.location ? Json(input.location->toString().toStdString()) : Json(nullptr)},
            {"body", input.body ? *input.body : Json(nullptr)}};
}

} // namespace

std::vector<Route> probeRoutes(std::shared_ptr<std::atomic<int>> handled)
{
    // The returned handler holds its own copy of the counter's pointer, so the counter lives as
    // long as the route table does.
    auto own = [handled](std::function<void(const RouteCall&)> work) {
        return [handled, work](const RouteCall& call) {
            ++*handled;
            work(call);
        };
    };
    Route::MainThreadHandler hop = [handled](AutomationPort& app, const RouteCall& call) {
        ++*handled;
        app.screen();
        call.respond(200, describe(call));
    };
    return {
        {"POST", "/echo", RouteShape::own, own([](const RouteCall& call) {
             call.respond(200, Json{{"body", call.input().body ? *call.input().body : Json(nullptr)}});
         })},
        {"POST", "/answer", RouteShape::own, own([](const RouteCall& call) {
             // Dereferences the body unchecked, so a request needs a JSON object; without "status"
             // the answer is 200.
             call.respond(call.input().body->value("status", 200), Json{{"ok", true}});
         })},
        {"POST", "/unwritable", RouteShape::own,
         own([](const RouteCall& call) { call.respond(200, Json{{"value", std::nan("")}}); })},
        {"POST", "/probe/action", RouteShape::own,
         own([](const RouteCall& call) {
             call.respond(200, Json{{"action", call.input().action}, {"mainThread", onMainThread()}});
         }),
         {}, "startStream"},
        {"GET", "/probe/hop", RouteShape::mainThreadHop, {}, hop},
        {"POST", "/probe/clip/{id}/frame", RouteShape::clipAndBody, {}, hop},
        {"POST", "/probe/clip/{id}/zoom", RouteShape::clipOnly, {}, hop},
        {"POST", "/probe/import", RouteShape::fileLocation, {}, hop},
    };
}
