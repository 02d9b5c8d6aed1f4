#pragma once

#include "Agent/ToolExecuting.h"
#include "Document/Codec/Json.h"
#include "TestSupport/LoopbackHttpServer.h"

#include <nlohmann/json.hpp>

#include <qcoro/qcorotimer.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A language-model server on 127.0.0.1 that answers each request with the next reply of
// its script (a 500 once the script has run out), keeps every request and, like the
// hosted services, keeps connections alive.
class FakeModelServer {
public:
    using Response = LoopbackHttpServer::Response;

    void reply(Response response) { script_.push_back(std::move(response)); }
    void replyJson(const Json& body) { reply(Response::json(200, QByteArray::fromStdString(body.dump()))); }
    // The next request waits for release(): a reply the test lets arrive when it chooses.
    void hold() { reply(Response::heldForLater()); }
    std::size_t heldCount() const { return server_.heldCount(); }
    bool release(const Json& body)
    {
        return server_.answerHeld(Response::json(200, QByteArray::fromStdString(body.dump())));
    }

    std::string endpoint() const { return server_.baseUrl().toString().toStdString(); }
    const std::vector<LoopbackHttpServer::Request>& requests() const { return server_.requests(); }
    Json body(std::size_t request) const
    {
        const QByteArray& bytes = requests().at(request).body;
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    }

private:
    std::deque<Response> script_;
    LoopbackHttpServer server_{LoopbackHttpServer::KeepAlive{}, [this](const LoopbackHttpServer::Request&) {
        if (script_.empty())
            return Response::text(500, "the test's script has no more replies");
        Response next = std::move(script_.front());
        script_.pop_front();
        return next;
    }};
};

// Stands in for the editor's tool executor: keeps every call, answers with the summary a
// tool of that name gives, and gives the event loop a turn inside each call like a real
// tool, so calls that overlapped would show.
class RecordingToolExecutor : public ToolExecuting {
public:
    struct Call {
        std::string toolName;
        Json input;
    };

    QCoro::Task<ToolCallResult> execute(std::string toolName, Json input) override
    {
        calls.push_back({toolName, input});
        if (onCall)
            onCall();
        mostAtOnce = std::max(mostAtOnce, ++running);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        --running;
        co_return ToolCallResult::make(toolName, true, summaryFor(toolName, calls.size()));
    }

    static std::string summaryFor(const std::string& toolName, std::size_t callNumber)
    {
        if (toolName == "list_clips")
            return "1. 3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7: Recording 1 (12.3s)";
        if (toolName == "set_background")
            return "Background set to gradient";
        return toolName + " done (call " + std::to_string(callNumber) + ")";
    }

    std::vector<Call> calls;
    std::function<void()> onCall;   // runs inside each call, before it answers
    int running = 0;
    int mostAtOnce = 0;
};
