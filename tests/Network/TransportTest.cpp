/*
 * Tests the server at the level of bytes and connections: the exact reply head, how a request is
 * framed, the size limit, time-outs, a full server, the listening address, the debug log and
 * shutdown. Simple exchanges go through `sendRequest`; tests that care about timing or half-closed
 * connections drive a `RawClient` step by step and read until the server closes. The probe routes
 * share a counter with the test, which shows whether a refused request ran a route all the same.
 * The log tests collect lines in static storage, so they clear it first and take their sink out
 * again at the end.
 */
#include "ApiTestSupport.h"
#include "ProbeRoutes.h"
#include "TestSupport/RawHttp.h"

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

// The tail of the reply head in the order it is sent. A view cannot be joined with `+` to a
// literal, so the tests turn it into a string first.
constexpr std::string_view kCrossOriginLines = "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                                               "Access-Control-Allow-Headers: Content-Type\r\n"
                                               "Connection: close\r\n";

// Runs the probe routes under options of the caller's choice; whatever routes those options held
// are replaced. The server is the last member, so it is destroyed before the delegate and the
// counter it works with, and a test can also reset it early and still read both.
struct ProbeServer {
    explicit ProbeServer(LocalAPIServerOptions options = {})
    {
        options.routes = probeRoutes(handled);
        running = std::make_unique<RunningServer>(WeakAutomationPort(&app), std::move(options));
    }
    std::uint16_t port() const { return running->port; }

    TestDelegate app;
    std::shared_ptr<std::atomic<int>> handled = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<RunningServer> running;
};

// States the real length even for an empty body, which goes out as `Content-Length: 0`.
std::string postRequest(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body;
}

TEST(Transport, WritesTheExactHead)
{
    ProbeServer server;
    // One byte that can never occur in UTF-8 makes the body unreadable. Comparing the raw reply
    // also fixes the order of the header lines and shows that nothing else is sent. The length of
    // 36 is 10 bytes up to the message, 24 for the message and 2 to close it.
    const std::string invalidEncoding = sendRequest(server.port(), "GET /health HTTP/1.1\r\nContent-Length: 1\r\n\r\n\xff").raw;
    EXPECT_EQ(invalidEncoding, "HTTP/1.1 400 Bad Request\r\n"
                               "Content-Type: application/json\r\n"
                               "Content-Length: 36\r\n"
                                   + std::string(kCrossOriginLines)
                                   + "\r\n"
                                     R"({"error":"Invalid request encoding"})");
    // Even a reply without content carries its type and a length of 0.
    const std::string options = sendRequest(server.port(), "OPTIONS /status HTTP/1.1\r\n\r\n").raw;
    EXPECT_EQ(options, "HTTP/1.1 204 No Content\r\n"
                       "Content-Type: application/json\r\n"
                       "Content-Length: 0\r\n"
                           + std::string(kCrossOriginLines) + "\r\n");
}

TEST(Transport, StatusLinesAndBodies)
{
    struct Case { const char* name; std::string request; std::string statusLine; std::string body; };
    // The echo row fixes how JSON is written: `{"z":2.0,"path":"/tmp/a","a":[1.5]}` comes back
    // with the keys in the order a, path, z, with `2.0` as `2` and with each slash escaped. A
    // value that cannot be written as JSON leaves the status at 200 and the body empty.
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
        const RawHttpReply reply = sendRequest(server.port(), c.request);
        EXPECT_EQ(reply.raw.substr(0, reply.raw.find("\r\n")), c.statusLine);
        EXPECT_EQ(reply.body, c.body);
        // The declared length has to match the bytes really sent, including 0 for the row whose
        // body cannot be written.
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
    }
}

TEST(Transport, ABodyInTwoSegmentsIsReadWhole)
{
    ProbeServer server;
    const std::string body = R"({"name":"split body"})";
    RawClient client(server.port());
    // The first nine bytes of the body are `{"name":"`, so the first segment has a complete head
    // and the start of a JSON text that means nothing by itself. The declared length is what tells
    // the server to wait for more.
    client.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size())
                + "\r\n\r\n" + body.substr(0, 9));
    waitUntilServerRead({&client});   // the rest arrives after the server read the first part
    client.send(body.substr(9));
    const RawHttpReply reply = parseReply(client.receiveAll());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"body", {{"name", "split body"}}}}));
}

TEST(Transport, TheAnswerNamesTheLoopbackOriginThatAsked)
{
    struct Case { const char* name; std::string headers; std::string allowed; };
    // The allowed origin is the one asked with, repeated with its scheme and port, so two pages
    // get two different answers.
    const Case cases[] = {
        {"no Origin: no allowed origin", "", ""},
        {"a loopback page", "Origin: http://localhost:5173\r\n", "http://localhost:5173"},
        {"another loopback page", "Origin: https://127.0.0.1\r\n", "https://127.0.0.1"},
    };
    ProbeServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawHttpReply reply = sendRequest(server.port(), "OPTIONS /status HTTP/1.1\r\n" + c.headers + "\r\n");
        EXPECT_EQ(reply.status, 204);
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), c.allowed);
        // Looked for in the raw text, so that a wildcard is found wherever it stands in the reply.
        EXPECT_EQ(reply.raw.find("Access-Control-Allow-Origin: *"), std::string::npos);
        EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    }
}

TEST(Transport, RequestsThatCannotBeFramedAreRefusedUnrun)
{
    struct Case { const char* name; std::string request; int status; std::string error; };
    // Twelve bytes long: the 12 in the rows below and, in hexadecimal, the chunk size `c`.
    const std::string body = R"({"name":"x"})";
    const std::string head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string badLength = "Invalid Content-Length";
    // Only plain decimal digits count as a length, so forms that a lenient number parser would
    // take, such as `+12`, `1e3` or `0x10`, are refused. A transfer coding is turned down even
    // next to a correct length, because two ways of framing could disagree about where the body
    // ends. The single LF-only line hides an Origin, and the whole request is refused rather than
    // read without it.
    const Case cases[] = {
        {"chunked body", head + "Transfer-Encoding: chunked\r\n\r\nc\r\n" + body + "\r\n0\r\n\r\n", 411,
         "Transfer-Encoding is not accepted; send a Content-Length"},
        {"any transfer coding", head + "Transfer-Encoding: gzip\r\nContent-Length: 12\r\n\r\n" + body, 411,
         "Transfer-Encoding is not accepted; send a Content-Length"},
        {"negative length", head + "Content-Length: -1\r\n\r\n" + body, 400, badLength},
        {"exponent", head + "Content-Length: 1e3\r\n\r\n" + body, 400, badLength},
        {"hexadecimal", head + "Content-Length: 0x10\r\n\r\n" + body, 400, badLength},
        {"plus sign", head + "Content-Length: +12\r\n\r\n" + body, 400, badLength},
        {"empty", head + "Content-Length:\r\n\r\n" + body, 400, badLength},
        {"two lengths that differ", head + "Content-Length: 12\r\nContent-Length: 2\r\n\r\n" + body, 400, badLength},
        {"CR-only line ends", "POST /echo HTTP/1.1\rHost: 127.0.0.1\rContent-Length: 12\r\r" + body, 400,
         "Request lines must end with CR LF"},
        {"LF-only line ends", "POST /echo HTTP/1.1\nHost: 127.0.0.1\nContent-Length: 12\n\n" + body, 400,
         "Request lines must end with CR LF"},
        {"one LF-only header line", head + "Origin: https://evil.example\nContent-Length: 12\r\n\r\n" + body, 400,
         "Request lines must end with CR LF"},
    };
    ProbeServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawHttpReply reply = sendRequest(server.port(), c.request);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        EXPECT_EQ(reply.json(), (json{{"error", c.error}}));
    }
    // The counter only ever goes up, so one look after the loop covers all the rows.
    EXPECT_EQ(server.handled->load(), 0) << "a route ran";

    // Lengths are compared as numbers, so 12 and 012 agree, and the two spellings of the header
    // name are the same header.
    const RawHttpReply same = sendRequest(server.port(), head + "Content-Length: 12\r\nContent-length: 012\r\n\r\n" + body);
    EXPECT_EQ(same.status, 200) << "two lines with the same length";
    EXPECT_EQ(same.json(), (json{{"body", {{"name", "x"}}}}));
}

// Without a Content-Length the head alone frames the request: a body sent after it is never
// read, whether it comes in the same segment or a while later, and the route answers as it
// does without a body. The pause between head and body is the input here, not a wait.
TEST(Transport, ABodyWithoutALengthIsNeverReadHoweverLateItComes)
{
    // The random identifier is well formed, so the second route gets past its identifier check and
    // it is the missing body that is reported.
    struct Case { const char* name; std::string head; json reply; };
    const Case cases[] = {
        {"a route whose body is optional", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         json{{"body", nullptr}}},
        {"a route that needs a body",
         "POST /probe/clip/" + Uuid::random().uuidString() + "/frame HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/json\r\n\r\n",
         json{{"error", "Missing JSON body"}}},
    };
    const std::string body = R"({"name":"late"})";
    ProbeServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the raw reply of the first pause; the later ones must match it byte for byte, not
        // only in their JSON.
        std::optional<std::string> first;
        for (const auto pause : {0ms, 200ms, 1000ms}) {
            SCOPED_TRACE(pause.count());
            RawClient client(server.port());
            if (pause == 0ms) {
                client.send(c.head + body);
            } else {
                client.send(c.head);
                std::this_thread::sleep_for(pause);
                // By now the server may have answered and closed the connection, so this send is
                // allowed to fail.
                client.trySend(body);
            }
            const RawHttpReply reply = parseReply(client.receiveAll());
            EXPECT_EQ(reply.json(), c.reply) << reply.raw;
            if (!first)
                first = reply.raw;
            EXPECT_EQ(reply.raw, *first) << "the same answer at every pause";
        }
    }
}

// Every cut of the request, sent at once and with the rest sent only after the server has
// read the first piece: the route sees the whole request.
TEST(Transport, ARequestInPiecesIsReadWhole)
{
    const std::string body = R"({"name":"pieces"})";
    const std::string request = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
    struct Cut { const char* name; std::size_t at; };
    // Each cut leaves the server in a different state. The third ends the first piece after one CR
    // LF, so the blank line is complete only when the next piece is joined to it. The last holds
    // back the final four bytes, `es"}`.
    const Cut cuts[] = {
        {"inside the request line", std::string("POST /ec").size()},
        {"inside a header line", request.find("Content-Len")},
        {"between the CR LF pairs of the blank line", request.find("\r\n\r\n") + 2},
        {"inside the body", request.size() - 4},
    };
    LocalAPIServerOptions options;
    options.headTimeout = 10min;   // no time-out is under test here
    ProbeServer server(options);
    // Without the wait the two pieces may reach the server in one read or in two; with it they are
    // two reads for certain.
    for (const bool apart : {false, true}) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(cut.name) + (apart ? ", the rest after the first piece was read" : ", at once"));
            RawClient client(server.port());
            client.send(std::string_view(request).substr(0, cut.at));
            if (apart)
                waitUntilServerRead({&client});
            client.send(std::string_view(request).substr(cut.at));
            const RawHttpReply reply = parseReply(client.receiveAll());
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.json(), (json{{"body", {{"name", "pieces"}}}}));
        }
    }
}

TEST(Transport, AHalfClosedClientIsAnswered)
{
    ProbeServer server;
    for (const char* requestLine : {"POST /probe/action", "GET /probe/hop"}) {
        SCOPED_TRACE(requestLine);
        RawClient client(server.port());
        client.send(std::string(requestLine) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The server now sees the end of the input while the reply is still to come. It must not
        // take that for a client that has left, above all on the second route, which has to wait
        // for the main thread.
        client.shutdownWrite();
        EXPECT_EQ(parseReply(client.receiveAll()).status, 200);
    }
}

TEST(Transport, RequestsAboveTheLimitAreRefusedUnrun)
{
    struct Case { const char* name; std::string request; int status; };
    // The limit covers head and body together: this head is 46 bytes, and 46 + 65,490 = 65,536.
    // The assertion below catches a change to the head text that would move the request off the
    // limit.
    const std::string limitHead = "POST /echo HTTP/1.1\r\nContent-Length: 65490\r\n\r\n";
    ASSERT_EQ(limitHead.size() + 65'490, 65'536u);
    // The second row never ends its head, so it has to be refused for the bytes received and not
    // for a declared length. In the last row the spaces after `{}` are legal JSON white space, so
    // a request exactly at the limit is both read and understood.
    const Case cases[] = {
        {"declared body of 70,000 bytes", postRequest("/echo", std::string(70'000, ' ')), 413},
        {"70,000 bytes without an empty line", "POST /echo HTTP/1.1\r\nX: " + std::string(70'000, 'x'), 413},
        {"exactly 65,536 bytes", limitHead + "{}" + std::string(65'490 - 2, ' '), 200},
    };
    ProbeServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int handledBefore = server.handled->load();
        const RawHttpReply reply = sendRequest(server.port(), c.request);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 413) {
            EXPECT_EQ(reply.body, R"({"error":"Request too large"})");
            EXPECT_EQ(server.handled->load(), handledBefore);
        }
    }
}

TEST(Transport, SlowRequestsEndAtTheirTimeOut)
{
    struct Case { const char* name; std::string sent; std::string reply; };
    const std::string timeout = "HTTP/1.1 408 Request Timeout";
    const Case cases[] = {
        {"nothing sent: closed unanswered", "", ""},
        {"a request line without its end", "GET /probe/hop HTTP/1.1", timeout},
        {"a head without its blank line", "GET /probe/hop HTTP/1.1\r\nHost: 127.0.0.1\r\n", timeout},
        {"a body shorter than declared", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}", timeout},
    };
    // One limit is short and the other ten minutes in each pass, so it is clear which of them
    // ended the request. The second pass also sends unfinished heads, which shows that the request
    // time-out covers the head too.
    for (const bool headTimesOut : {true, false}) {
        LocalAPIServerOptions options;
        options.requestTimeout = headTimesOut ? 10min : 300ms;
        options.headTimeout = headTimesOut ? 300ms : 10min;
        ProbeServer server(options);
        for (const Case& c : cases) {
            // A whole head is past the reach of the head time-out. In the first pass such a row
            // would sit out the ten minutes of the other limit, so it is skipped.
            const bool headWasWhole = c.sent.find("\r\n\r\n") != std::string::npos;
            if (headTimesOut && headWasWhole)
                continue;   // the head time-out ends only heads
            SCOPED_TRACE(std::string(c.name) + (headTimesOut ? " (head time-out)" : " (request time-out)"));
            RawClient client(server.port());
            client.send(c.sent);
            const std::string received = client.receiveAll();
            // For a connection closed unanswered there is no line end to find, and cutting the
            // empty text gives the empty reply the row expects.
            EXPECT_EQ(received.substr(0, received.find("\r\n")), c.reply);
            if (!c.reply.empty()) {
                EXPECT_EQ(parseReply(received).json(), (json{{"error", "Request timeout"}}));
            }
        }
        EXPECT_EQ(server.handled->load(), 0);
        EXPECT_EQ(server.app.calls(), 0);
    }
}

TEST(Transport, APeerThatFinishesWithAShortBodyIsNotAnswered)
{
    ProbeServer server;
    RawClient client(server.port());
    // Two of the ten declared bytes arrive and then the input ends, so the request can never be
    // completed. The connection is closed with nothing sent, whereas a client that keeps its side
    // open gets a 408.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}");
    client.shutdownWrite();
    EXPECT_EQ(client.receiveAll(), "");
    EXPECT_EQ(server.handled->load(), 0);
}

TEST(Transport, AFullServerClosesItsOldestIdleConnectionForANewOne)
{
    LocalAPIServerOptions options;
    options.requestTimeout = 10min;   // the idle ones stay open unless the server makes room
    options.headTimeout = 10min;
    ProbeServer server(options);
    std::vector<std::unique_ptr<RawClient>> idle;
    // Fills the server with 64 connections that send nothing, in a known order, so the first one
    // opened is the oldest.
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    RawClient prompt(server.port());
    prompt.send("GET /probe/hop HTTP/1.1\r\n\r\n");
    EXPECT_EQ(parseReply(prompt.receiveAll()).status, 200) << "the 65th is served";
    EXPECT_EQ(idle.front()->receiveAll(), "") << "the oldest idle one made room";

    // The last of the 64 was idle all along and must still be usable: making room costs one
    // connection, not all of them.
    idle.back()->send("GET /probe/hop HTTP/1.1\r\n\r\n");
    EXPECT_EQ(parseReply(idle.back()->receiveAll()).status, 200) << "the newer idle ones stay";
}

TEST(Transport, ListensOnLoopbackOnly)
{
    ProbeServer server;
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    std::string address;
    for (ifaddrs* entry = interfaces; entry && address.empty(); entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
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
    // A refused connection means the machine answered and nothing listens on that address; another
    // error, such as a time-out, would not prove that.
    EXPECT_EQ(client.connectError(), ECONNREFUSED);
}

// Log lines, collected from any thread.
struct LogLines {
    // The sink is passed to the log as a plain function without an object, so everything it writes
    // to has to be static. The lines therefore last from one test to the next.
    static inline std::mutex lock;
    static inline std::condition_variable added;
    static inline std::vector<std::string> lines;

    static void clear()
    {
        std::lock_guard guard(lock);
        lines.clear();
    }
    // Copies the text, since the view is only certain to be valid during the call.
    static void sink(std::string_view line)
    {
        std::lock_guard guard(lock);
        lines.emplace_back(line);
        added.notify_all();
    }
    // The lines already there are looked at before any waiting, so one logged before the call
    // counts too. After 30 seconds without a match it gives up and returns false.
    static bool waitFor(const std::string& prefix)
    {
        std::unique_lock guard(lock);
        return added.wait_for(guard, 30s, [&] {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        });
    }
    // Returns copies, so the caller can compare them after the lock is released while other
    // threads go on logging.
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
    // Longer than what the log keeps: 22 bytes of request line, 11 of header name, 100 of padding
    // and 4 of line ends make 137, and the log line gives that number but only the first 80 bytes.
    const std::string request = "GET /health HTTP/1.1\r\nX-Padding: " + std::string(100, 'p') + "\r\n\r\n";
    sendRequest(server.port(), request);
    EXPECT_TRUE(LogLines::startingWith("[LocalAPI] Received").empty()) << "debug is off by default";

    Log::setDebugEnabled(true);
    sendRequest(server.port(), request);
    Log::setDebugEnabled(false);
    // Comparing the whole list also shows that the request was logged once and not again for the
    // same bytes.
    EXPECT_EQ(LogLines::startingWith("[LocalAPI] Received"),
              std::vector<std::string>{"[LocalAPI] Received " + std::to_string(request.size())
                                       + " bytes: " + request.substr(0, 80)});
    Log::setSink(nullptr);
}

// The test itself occupies the main thread and runs no events until the server is gone, so the hop
// is still queued when the server is destroyed. The debug log is switched on only because its line
// tells when the request has been read.
TEST(Transport, DestroyingTheServerClosesWaitingConnectionsUnanswered)
{
    LogLines::clear();
    Log::setSink(&LogLines::sink);
    Log::setDebugEnabled(true);
    auto server = std::make_unique<ProbeServer>();
    RawClient client(server->port());
    client.send("GET /probe/hop HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(LogLines::waitFor("[LocalAPI] Received"));   // read and routed; the hop waits for the main thread
    // Only the server goes; the delegate and the counter stay so that they can be checked below.
    server->running.reset();
    // Gives anything still queued for the main thread its chance to run. A hop left over from the
    // destroyed server must neither reach the application nor run its handler.
    QCoreApplication::processEvents();
    EXPECT_EQ(client.receiveAllBlocking(), "");
    EXPECT_EQ(server->app.calls(), 0);
    EXPECT_EQ(server->handled->load(), 0);
    Log::setDebugEnabled(false);
    Log::setSink(nullptr);
}

} // namespace
