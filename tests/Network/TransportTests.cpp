/*
 * Drives a running local HTTP server over raw TCP sockets and checks what a client sees at the
 * byte level: reply heads, split and half-closed input, the size limit, timeouts, the connection
 * cap, the listening address, logging and shutdown. Each test builds a ProbeServer, whose routes
 * share a counter with the test, sends hand-written request text and compares the reply. Where a
 * request must be dropped or refused, the counter shows that no route ran. The two logging tests
 * collect lines in static storage through a process-wide sink, so they clear the storage first and
 * unset the sink at the end.
 */
#include "ApiTestSupport.h"
#include "ProbeRoutes.h"
#include "RawHttp.h"

#include "Support/Log.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Compared as part of a whole reply head, so the order of these lines and their line ends count as
// much as their text.
constexpr std::string_view kCrossOriginLines = "Access-Control-Allow-Origin: *\r\n"
                                               "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                                               "Access-Control-Allow-Headers: Content-Type\r\n"
                                               "Connection: close\r\n";

struct ProbeServer {
    explicit ProbeServer(LocalAPIServerOptions options = {})
    {
        // Replaces whatever routes the caller passed; other options, such as requestTimeout, reach
        // the server as given.
        options.routes = probeRoutes(handled);
        running = std::make_unique<RunningServer>(WeakAPIDelegate(&app), std::move(options));
    }
    std::uint16_t port() const { return running->port; }

    TestDelegate app;
    // Shared with the routes, so it can still be read after the server itself is destroyed.
    std::shared_ptr<std::atomic<int>> handled = std::make_shared<std::atomic<int>>(0);
    // Declared last so that it is destroyed first: the server holds a pointer to app, which must
    // outlive it.
    std::unique_ptr<RunningServer> running;
};

// Content-Length counts bytes of the body, so an empty body is declared as 0.
std::string postRequest(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body;
}

TEST(Transport, WritesTheExactHead)
{
    ProbeServer server;
    // The request is complete at its empty line; the stray 0xFF after it can occur nowhere in
    // UTF-8, and it turns the whole request into a 400.
    const std::string invalidEncoding = sendRequest(server.port(), "GET /health HTTP/1.1\r\n\r\n\xff").raw;
    EXPECT_EQ(invalidEncoding, "HTTP/1.1 400 Bad Request\r\n"
                               "Content-Type: application/json\r\n"
                               "Content-Length: 36\r\n"
                                   + std::string(kCrossOriginLines)
                                   + "\r\n"
                                     R"({"error":"Invalid request encoding"})");
    const std::string options = sendRequest(server.port(), "OPTIONS /status HTTP/1.1\r\n\r\n").raw;
    EXPECT_EQ(options, "HTTP/1.1 204 No Content\r\n"
                       "Content-Type: application/json\r\n"
                       "Content-Length: 0\r\n"
                           + std::string(kCrossOriginLines) + "\r\n");
}

TEST(Transport, StatusLinesAndBodies)
{
    struct Case { const char* name; std::string request; std::string statusLine; std::string body; };
    const Case cases[] = {
        {"202 has no phrase of its own", postRequest("/answer", R"({"status":202})"), "HTTP/1.1 202 Unknown", R"({"ok":true})"},
        {"409 has no phrase of its own", postRequest("/answer", R"({"status":409})"), "HTTP/1.1 409 Unknown", R"({"ok":true})"},
        {"500", postRequest("/answer", R"({"status":500})"), "HTTP/1.1 500 Internal Server Error", R"({"ok":true})"},
        {"slashes escaped, keys sorted, whole numbers bare", postRequest("/echo", R"({"z":2.0,"path":"/tmp/a","a":[1.5]})"),
         "HTTP/1.1 200 OK", R"({"body":{"a":[1.5],"path":"\/tmp\/a","z":2}})"},
        {"a number JSON cannot write", postRequest("/unwritable", ""), "HTTP/1.1 200 OK", ""},
    };
    ProbeServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = sendRequest(server.port(), c.request);
        // With no line end in the reply, find gives npos and substr keeps the whole text, so an
        // empty reply fails the comparison instead of throwing.
        EXPECT_EQ(reply.raw.substr(0, reply.raw.find("\r\n")), c.statusLine);
        EXPECT_EQ(reply.body, c.body);
        // Measured on the expected body, so the unwritable number must give a length of 0 along
        // with its 200.
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
    }
}

TEST(Transport, ABodyInTwoSegmentsIsReadWhole)
{
    ProbeServer server;
    // The body is 21 bytes; the first 9 end just after the quote that opens the value, so neither
    // part is valid JSON alone.
    const std::string body = R"({"name":"split body"})";
    RawClient client(server.port());
    client.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size())
                + "\r\n\r\n" + body.substr(0, 9));
    std::this_thread::sleep_for(200ms);   // makes a second segment; nothing waits on it
    client.send(body.substr(9));
    const HttpReply reply = parseReply(client.receiveAll());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"body", {{"name", "split body"}}}}));
}

TEST(Transport, RequestsWithoutAnEmptyLineAreTakenAfterAPause)
{
    ProbeServer server;
    // Bare \n separates the lines and no empty line ends the head, yet the request must still
    // reach its route.
    const HttpReply lfOnly = sendRequest(server.port(), "POST /probe/action HTTP/1.1\nHost: 127.0.0.1");
    EXPECT_EQ(lfOnly.status, 200);
    EXPECT_EQ(lfOnly.json()["action"], "startStream");
}

TEST(Transport, AHalfClosedClientIsAnswered)
{
    ProbeServer server;
    for (const char* requestLine : {"POST /probe/action", "GET /probe/hop"}) {
        SCOPED_TRACE(requestLine);
        RawClient client(server.port());
        client.send(std::string(requestLine) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The server meets the end of the input before it has answered; with a complete request it
        // must still write the reply.
        client.shutdownWrite();
        EXPECT_EQ(parseReply(client.receiveAll()).status, 200);
    }
}

TEST(Transport, RequestsAboveTheLimitAreRefusedUnrun)
{
    struct Case { const char* name; std::string request; int status; };
    // The head is 46 bytes, and 46 + 65,490 = 65,536, so the limit covers head and body together
    // and the limit itself is accepted. The body is {} padded with spaces, which JSON allows after
    // a value.
    const std::string limitHead = "POST /echo HTTP/1.1\r\nContent-Length: 65490\r\n\r\n";
    ASSERT_EQ(limitHead.size() + 65'490, 65'536u);
    const Case cases[] = {
        {"declared body of 70,000 bytes", postRequest("/echo", std::string(70'000, ' ')), 413},
        {"70,000 bytes without an empty line", "POST /echo HTTP/1.1\r\nX: " + std::string(70'000, 'x'), 413},
        {"exactly 65,536 bytes", limitHead + "{}" + std::string(65'490 - 2, ' '), 200},
    };
    ProbeServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on across the cases, so each refusal is measured against its value just
        // before the request.
        const int handledBefore = server.handled->load();
        const HttpReply reply = sendRequest(server.port(), c.request);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 413) {
            EXPECT_EQ(reply.body, R"({"error":"Request too large"})");
            EXPECT_EQ(server.handled->load(), handledBefore);
        }
    }
}

TEST(Transport, ConnectionsWithoutACompleteRequestCloseUnanswered)
{
    struct Case { const char* name; std::string sent; };
    const Case cases[] = {
        {"nothing sent", ""},
        {"body shorter than declared", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}"},
    };
    LocalAPIServerOptions options;
    // The client keeps its sending side open, so it is this timeout that ends the wait; a short
    // one keeps the test quick.
    options.requestTimeout = 300ms;
    ProbeServer server(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server.port());
        client.send(c.sent);
        EXPECT_EQ(client.receiveAll(), "");
    }
    EXPECT_EQ(server.handled->load(), 0);
}

TEST(Transport, APeerThatFinishesWithAShortBodyIsNotAnswered)
{
    ProbeServer server;
    RawClient client(server.port());
    // Two of the ten declared bytes arrive before the end of the stream, so the request can never
    // become complete.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}");
    client.shutdownWrite();
    EXPECT_EQ(client.receiveAll(), "");
    EXPECT_EQ(server.handled->load(), 0);
}

TEST(Transport, ServesAtMost64ConnectionsAtOnce)
{
    LocalAPIServerOptions options;
    options.requestTimeout = 10min;   // the 64 stay open for the whole test
    ProbeServer server(options);
    // Keeps all the clients alive together, so that the next connection is the 65th.
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 64; ++i) {
        open.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(open.back()->connected());
    }
    RawClient extra(server.port());
    EXPECT_EQ(extra.receiveAll(), "") << "the 65th is closed at once";

    // A successful connect does not prove that the server took the connection; an answer on the
    // oldest one does.
    open.front()->send("GET /probe/hop HTTP/1.1\r\n\r\n");
    EXPECT_EQ(parseReply(open.front()->receiveAll()).status, 200) << "the first 64 are served";
}

TEST(Transport, ListensOnLoopbackOnly)
{
    ProbeServer server;
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    std::string address;
    for (ifaddrs* entry = interfaces; entry && address.empty(); entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is checked before
        // the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(ip.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &ip, text, sizeof text);
        address = text;
    }
    freeifaddrs(interfaces);
    if (address.empty())
        GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
    const RawClient client(server.port(), address);
    EXPECT_FALSE(client.connected()) << "reachable on " << address;
    // Refused, rather than timed out, means the machine answered and nothing listens there.
    EXPECT_EQ(client.connectError(), ECONNREFUSED);
}

// Log lines, collected from any thread.
struct LogLines {
    static inline std::mutex lock;
    static inline std::condition_variable added;
    static inline std::vector<std::string> lines;

    static void clear()
    {
        std::lock_guard guard(lock);
        lines.clear();
    }
    static void sink(std::string_view line)
    {
        std::lock_guard guard(lock);
        // Stores a copy, as the view's text need not outlast the call.
        lines.emplace_back(line);
        added.notify_all();
    }
    static bool waitFor(const std::string& prefix)
    {
        std::unique_lock guard(lock);
        // The condition is tested before the first wait, so a line logged earlier counts too;
        // after 30 seconds without a match the result is false.
        return added.wait_for(guard, 30s, [&] {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        });
    }
    static std::vector<std::string> startingWith(const std::string& prefix)
    {
        std::lock_guard guard(lock);
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.starts_with(prefix))
                found.push_back(line);
        }
        return found;
    }
};

TEST(Transport, RequestTextGoesToTheDebugLogOnly)
{
    LogLines::clear();
    Log::setSink(&LogLines::sink);
    ProbeServer server;
    // 137 bytes in all; the 80 that are logged hold the 22-byte request line, the 11 bytes of
    // "X-Padding: " and 47 of the 100 p's.
    const std::string request = "GET /health HTTP/1.1\r\nX-Padding: " + std::string(100, 'p') + "\r\n\r\n";
    sendRequest(server.port(), request);
    EXPECT_TRUE(LogLines::startingWith("[LocalAPI] Received").empty()) << "debug is off by default";

    Log::setDebugEnabled(true);
    sendRequest(server.port(), request);
    Log::setDebugEnabled(false);
    EXPECT_EQ(LogLines::startingWith("[LocalAPI] Received"),
              std::vector<std::string>{"[LocalAPI] Received " + std::to_string(request.size())
                                       + " bytes: " + request.substr(0, 80)});
    Log::setSink(nullptr);
}

TEST(Transport, DestroyingTheServerClosesWaitingConnectionsUnanswered)
{
    LogLines::clear();
    Log::setSink(&LogLines::sink);
    Log::setDebugEnabled(true);
    auto server = std::make_unique<ProbeServer>();
    RawClient client(server->port());
    client.send("GET /probe/hop HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(LogLines::waitFor("[LocalAPI] Received"));   // read and routed; the hop waits for the main thread
    // Destroys the server alone; app and handled stay readable for the checks below.
    server->running.reset();
    // Gives a hop still queued for the main thread its chance to run; the zero counts below show
    // that it did nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(client.receiveAllBlocking(), "");
    EXPECT_EQ(server->app.calls(), 0);
    EXPECT_EQ(server->handled->load(), 0);
    Log::setDebugEnabled(false);
    Log::setSink(nullptr);
}

} // namespace
