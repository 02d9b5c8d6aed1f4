/*
 * Starts a server in the test process, sends it request text exactly as written and compares each
 * reply with a table of expected results. Requests go through three stages in order: the request
 * line is parsed, the path is matched to a route, and the route's shape checks the identifier and
 * the body before a handler runs. The probe routes report which thread ran them and what they were
 * handed, so a reply shows how far a request got. The last test takes the application object away
 * under a running server to see which routes depend on it.
 */
#include "ApiTestSupport.h"
#include "ProbeRoutes.h"
#include "TestSupport/RawHttp.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The request is sent byte for byte, so every row writes its own line ends and the blank line that
// closes the head.
struct RoutingCase {
    const char* name;
    std::string request;
    int status;
    std::string body;   // exact; empty: not checked beyond the status
};

TEST(Router, RequestLinesAndPaths)
{
    // The expected messages show what the router compares: the method is put in capitals and empty
    // path components are dropped, so `get /a//b/` is reported as `GET /a/b`. Path components keep
    // their case, and a `?` is an ordinary character, so `/health?full=1` does not match
    // `/health`. Slashes come back as `\/` because the bodies are compared as text, not as parsed
    // JSON.
    const RoutingCase cases[] = {
        {"method in lower case", "get /health HTTP/1.1\r\n\r\n", 200, ""},
        {"no protocol version", "GET /health\r\n\r\n", 200, ""},
        {"leading and repeated spaces", "  GET    /health   HTTP/1.1\r\n\r\n", 200, ""},
        {"trailing slash", "GET /health/ HTTP/1.1\r\n\r\n", 200, ""},
        {"two leading slashes", "GET //health HTTP/1.1\r\n\r\n", 200, ""},
        {"method alone", "GET\r\n\r\n", 400, R"({"error":"Malformed request line"})"},
        {"empty request line", "\r\nHost: 127.0.0.1\r\n\r\n", 400, R"({"error":"Malformed request line"})"},
        {"paths keep their case", "GET /Health HTTP/1.1\r\n\r\n", 404, R"({"error":"Not found: GET \/Health"})"},
        {"no query strings", "GET /health?full=1 HTTP/1.1\r\n\r\n", 404,
         R"({"error":"Not found: GET \/health?full=1"})"},
        {"normalised in the message", "get /a//b/ HTTP/1.1\r\n\r\n", 404, R"({"error":"Not found: GET \/a\/b"})"},
        {"bare slash", "GET / HTTP/1.1\r\n\r\n", 404, R"({"error":"Not found: GET \/"})"},
        {"method must match", "PUT /status HTTP/1.1\r\n\r\n", 404, R"({"error":"Not found: PUT \/status"})"},
        {"missing component", "GET /project/clip HTTP/1.1\r\n\r\n", 404,
         R"({"error":"Not found: GET \/project\/clip"})"},
        {"extra component", "GET /project/clips/all HTTP/1.1\r\n\r\n", 404,
         R"({"error":"Not found: GET \/project\/clips\/all"})"},
        {"OPTIONS on any path", "OPTIONS /nowhere/at/all HTTP/1.1\r\n\r\n", 204, ""},
        {"LF-only lines are not read", "GET /health HTTP/1.1\nHost: 127.0.0.1\n\n", 400,
         R"({"error":"Request lines must end with CR LF"})"},
    };
    // Declared before the server so that it is destroyed after it; the port handed to the server
    // is only a weak reference.
    TestDelegate app;
    RunningServer running{WeakAutomationPort(&app)};
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RawHttpReply reply = sendRequest(running.port, c.request);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        if (!c.body.empty()) {
            EXPECT_EQ(reply.body, c.body);
        }
    }
}

// The reply is compared as parsed JSON, so key order and escaped slashes play no part here, unlike
// in the routing cases.
struct ShapeCase {
    const char* name;
    std::string request;
    int status;
    json reply;
};

// The length is taken from the body, so an empty body goes out as `Content-Length: 0`. That is
// what the rows for a missing body send.
std::string post(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body;
}

TEST(Router, ShapesCheckOnTheServersThreadAndHopToTheMainThread)
{
    // The same identifier in both cases: the row that sends the lower-case text expects the
    // upper-case one back, which shows that the route gets a parsed value and not the raw path
    // text.
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const std::string lowerId = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    // Builds the reply of a probe route that ran on the main thread. A JSON null stands for a part
    // the route was not given, which is different from an empty object: `{}` counts as a body.
    auto hopped = [&](json clipId, json location, json body) {
        return json{{"mainThread", true}, {"clipId", clipId}, {"location", location}, {"body", body}};
    };
    // Several rows break two rules at once to fix the order of the checks: `/probe/clip/abc/frame`
    // with no body must complain about the identifier, not the body. An absent body is fine where
    // it is optional, but one that is present and unreadable is refused even there, so
    // `/probe/action` gives 200 for nothing and 400 for `{"a":`. Taking `id.substr(1)` leaves 35
    // of the 36 characters.
    const ShapeCase cases[] = {
        {"main-thread hop", "GET /probe/hop HTTP/1.1\r\n\r\n", 200, hopped(nullptr, nullptr, nullptr)},
        {"clip and body", post("/probe/clip/" + lowerId + "/frame", R"({"padding":0.1})"), 200,
         hopped(id, nullptr, {{"padding", 0.1}})},
        {"an empty object is a body", post("/probe/clip/" + id + "/frame", "{}"), 200,
         hopped(id, nullptr, json::object())},
        {"identifier before body", post("/probe/clip/abc/frame", ""), 400, {{"error", "Invalid clip ID"}}},
        {"no body", post("/probe/clip/" + id + "/frame", ""), 400, {{"error", "Missing JSON body"}}},
        {"array body", post("/probe/clip/" + id + "/frame", "[1]"), 400, {{"error", "Missing JSON body"}}},
        {"bare number body", post("/probe/clip/" + id + "/frame", "7"), 400, {{"error", "Missing JSON body"}}},
        {"invalid JSON body", post("/probe/clip/" + id + "/frame", "{\"a\":"), 400,
         {{"error", "Missing JSON body"}}},
        {"an LF-only request is not read at all",
         "POST /probe/clip/" + id + "/frame HTTP/1.1\nContent-Length: 2\n\n{}", 400,
         {{"error", "Request lines must end with CR LF"}}},
        {"an unreadable body never runs a route with its defaults", post("/probe/action", "{\"a\":"), 400,
         {{"error", "Missing JSON body"}}},
        {"an invalid identifier before an unreadable body", post("/probe/clip/nope/zoom", "[1]"), 400,
         {{"error", "Invalid clip ID"}}},
        {"identifier of 35 characters", post("/probe/clip/" + id.substr(1) + "/zoom", ""), 400,
         {{"error", "Invalid clip ID"}}},
        {"clip only", post("/probe/clip/" + id + "/zoom", ""), 200, hopped(id, nullptr, nullptr)},
        {"file path", post("/probe/import", R"({"url":"/tmp/a b.mov"})"), 200,
         hopped(nullptr, "file:///tmp/a b.mov", {{"url", "/tmp/a b.mov"}})},
        {"file URL", post("/probe/import", R"({"url":"file:///tmp/a.mov"})"), 200,
         hopped(nullptr, "file:///tmp/a.mov", {{"url", "file:///tmp/a.mov"}})},
        {"relative text stays a relative URL", post("/probe/import", R"({"url":"clip.mov"})"), 200,
         hopped(nullptr, "clip.mov", {{"url", "clip.mov"}})},
        {"empty url", post("/probe/import", R"({"url":""})"), 400,
         {{"error", "Missing 'url' (file path or file:// URL)"}}},
        {"url not a string", post("/probe/import", R"({"url":5})"), 400,
         {{"error", "Missing 'url' (file path or file:// URL)"}}},
        {"no body for a location", post("/probe/import", ""), 400,
         {{"error", "Missing 'url' (file path or file:// URL)"}}},
        {"own shape with an action word", post("/probe/action", ""), 200,
         {{"action", "startStream"}, {"mainThread", false}}},
    };
    TestDelegate app;
    LocalAPIServerOptions options;
    // Shared with the handlers and atomic, because some of them run off the main thread while the
    // test reads the count here.
    auto handled = std::make_shared<std::atomic<int>>(0);
    options.routes = probeRoutes(handled);
    RunningServer running(WeakAutomationPort(&app), options);
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on across rows, so each row is judged by the difference it makes: one
        // for a 200, none for a refusal.
        const int handledBefore = handled->load();
        const RawHttpReply reply = sendRequest(running.port, c.request);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        EXPECT_EQ(reply.json(), c.reply);
        EXPECT_EQ(handled->load() - handledBefore, c.status == 200 ? 1 : 0) << "handlers run only past the checks";
    }
}

TEST(Router, WithoutTheDelegateMainThreadRoutesAnswerUnavailable)
{
    // Held by pointer so that it can be destroyed while the server goes on running with its weak
    // port.
    auto app = std::make_unique<TestDelegate>();
    RunningServer running{WeakAutomationPort(app.get())};
    app.reset();

    // The identifier in the last path is well formed on purpose: it has to pass the identifier
    // check to get as far as the missing application and its 503.
    for (const std::string path : {"/status", "/project", "/project/clips",
                                   "/project/clip/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}) {
        SCOPED_TRACE(path);
        const RawHttpReply reply = get(running.port, path);
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.reason, "Service Unavailable");
        EXPECT_EQ(reply.body, R"({"error":"App not available"})");
    }
    EXPECT_EQ(get(running.port, "/project/clip/abc").status, 400) << "the identifier is tested before the hop";
    // This route answers without the application, so it keeps working after the delegate has gone.
    EXPECT_EQ(get(running.port, "/health").status, 200);
}

} // namespace
