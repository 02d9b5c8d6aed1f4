/*
 * Checks who the server is willing to serve, on two levels: the uid that owns the connecting
 * socket, judged before any request is read, and the Origin and Host headers, judged once the
 * request is in. The first tests go through a running server and watch the counts of application
 * calls and handler runs, so a refusal is shown by untouched counters as well as by its status.
 * The later ones take the parts by themselves: reading owners out of the kernel's socket table,
 * looking up the owner of a live peer, holding refused connections, and recognising loopback
 * names.
 */
#include "ApiTestSupport.h"
#include "TestSupport/RawHttp.h"

#include "ProbeRoutes.h"

#include "TestSupport/WaitUntil.h"
#include "Network/PeerOwner.h"
#include "Network/RefusedConnections.h"
#include "Network/RequestGuard.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The status also decides what is expected of the application: a 200 row must reach it, and a row
// with another status must not.
struct GuardCase {
    const char* name;
    std::string request;
    int status;
    std::string body;   // exact for refusals
};

// Each header line passed in brings its own CR LF; the one added here makes the blank line. With
// no headers the head ends right after the request line.
std::string statusRequest(const std::string& headers)
{
    return "GET /status HTTP/1.1\r\n" + headers + "\r\n";
}

TEST(Security, ForeignOriginsAndHostsNeverReachTheApplication)
{
    const std::string forbiddenOrigin = R"({"error":"Forbidden origin"})";
    const std::string forbiddenHost = R"({"error":"Forbidden host"})";
    // The refused rows each come close to an accepted form. `localhost.evil.example` begins with a
    // loopback name, so a prefix comparison would let it in; the doubled Origin starts with a good
    // one, so reading only the first would miss the second. The `\xff` body is not valid UTF-8 and
    // the LF-only request also carries a foreign Origin, so their statuses fix the order: line
    // ends first, then the origin, then the encoding.
    const GuardCase cases[] = {
        {"no Origin, no Host", statusRequest(""), 200, ""},
        {"loopback origin with a port", statusRequest("Origin: http://127.0.0.1:3000\r\n"), 200, ""},
        {"localhost origin", statusRequest("Origin: http://localhost\r\n"), 200, ""},
        {"https on [::1]", statusRequest("Origin: https://[::1]:8443\r\n"), 200, ""},
        {"loopback Host with the port", statusRequest("Host: 127.0.0.1:19878\r\n"), 200, ""},
        {"Host localhost in capitals", statusRequest("Host: LOCALHOST\r\n"), 200, ""},
        {"web page origin", statusRequest("Origin: https://evil.example\r\n"), 403, forbiddenOrigin},
        {"opaque origin", statusRequest("Origin: null\r\n"), 403, forbiddenOrigin},
        {"header name in any case", statusRequest("oRiGiN: https://evil.example\r\n"), 403, forbiddenOrigin},
        {"lookalike host", statusRequest("Origin: http://localhost.evil.example\r\n"), 403, forbiddenOrigin},
        {"loopback name with a path", statusRequest("Origin: http://127.0.0.1/x\r\n"), 403, forbiddenOrigin},
        {"other scheme", statusRequest("Origin: ftp://127.0.0.1\r\n"), 403, forbiddenOrigin},
        {"second Origin line", statusRequest("Origin: http://localhost\r\nOrigin: https://evil.example\r\n"), 403,
         forbiddenOrigin},
        {"preflight from a web page", "OPTIONS /recording/start HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n", 403,
         forbiddenOrigin},
        {"rebound DNS name", statusRequest("Host: evil.example:19878\r\n"), 403, forbiddenHost},
        {"empty Host", statusRequest("Host:\r\n"), 403, forbiddenHost},
        {"LF-only lines are not read at all", "GET /status HTTP/1.1\nOrigin: https://evil.example\n\n", 400,
         R"({"error":"Request lines must end with CR LF"})"},
        {"refused before the encoding test", "GET /status HTTP/1.1\r\nOrigin: null\r\nContent-Length: 1\r\n\r\n\xff", 403,
         forbiddenOrigin},
    };
    TestDelegate app;
    RunningServer running{WeakAutomationPort(&app)};
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate counts calls over the whole test, so each row compares with the count just
        // before its own request.
        const int callsBefore = app.calls();
        const RawHttpReply reply = sendRequest(running.port, c.request);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        // The rows that are not 200 are either 403 or 400; a row with another status would need
        // its reason phrase added to this choice.
        if (c.status != 200) {
            EXPECT_EQ(reply.reason, c.status == 403 ? "Forbidden" : "Bad Request");
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(app.calls(), callsBefore) << "the application was reached";
        } else {
            EXPECT_GT(app.calls(), callsBefore);
        }
    }
}

// A server with the probe routes that can be told which uid it belongs to; an empty owner leaves
// the choice to the server. The default member initialisers run before the constructor body, so
// the counter exists when the routes take it. The server is the last member and is therefore
// destroyed first, while the delegate and the counter are still there.
struct OwnedServer {
    explicit OwnedServer(std::optional<std::uint32_t> owner)
    {
        LocalAPIServerOptions options;
        options.routes = probeRoutes(handled);
        options.ownerUid = owner;
        running = std::make_unique<RunningServer>(WeakAutomationPort(&app), std::move(options));
    }
    TestDelegate app;
    std::shared_ptr<std::atomic<int>> handled = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<RunningServer> running;
};

TEST(Security, ConnectionsOfAnotherUserAreRefusedBeforeAnythingIsRead)
{
    const std::string request = "POST /probe/action HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    OwnedServer ours(std::nullopt);
    const RawHttpReply owner = sendRequest(ours.running->port, request);
    EXPECT_EQ(owner.status, 200) << "the user running the server is served";

    // Naming the next uid as the owner turns this process into a stranger to the server, so the
    // refusal can be tested without a second account.
    OwnedServer someoneElses(::getuid() + 1);
    RawClient client(someoneElses.running->port);
    const RawHttpReply refused = parseReply(client.receiveAll());   // answered without a request
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.reason, "Forbidden");
    EXPECT_EQ(refused.body, R"({"error":"Forbidden user"})");
    // Both counts matter: a route could run without the application, and the application could be
    // called without a probe route.
    EXPECT_EQ(someoneElses.handled->load(), 0);
    EXPECT_EQ(someoneElses.app.calls(), 0);
}

// A real second user: a child process under the "nobody" account connects.
TEST(Security, AChildUnderAnotherUidIsRefused)
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const QString bash = QStandardPaths::findExecutable("bash");
    if (::geteuid() != 0 || setpriv.isEmpty() || bash.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run a child under another uid";
    OwnedServer ours(std::nullopt);
    // Bash opens the port as descriptor 3, writes the request and copies the answer to its
    // standard output. The doubled backslashes leave `\r\n` for printf to expand, and `%1` takes
    // the port number.
    const QString script = QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1 && "
                                          "printf 'POST /probe/action HTTP/1.1\\r\\n\\r\\n' >&3 && cat <&3")
                               .arg(ours.running->port);
    QProcess child;
    // The real and effective uid are both changed and the extra groups dropped, so the child's
    // socket belongs to uid 65534 while the server keeps the uid of the test.
    child.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", bash, "-c", script});
    ASSERT_TRUE(child.waitForFinished(60'000));
    if (child.exitCode() != 0 && child.readAllStandardOutput().isEmpty())
        GTEST_SKIP() << "the child could not run as uid 65534: " << child.readAllStandardError().toStdString();
    const RawHttpReply refused = parseReply(child.readAllStandardOutput().toStdString());
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, R"({"error":"Forbidden user"})");
    EXPECT_EQ(ours.handled->load(), 0);
}

TEST(Security, SocketOwnersAreReadFromTheKernelTable)
{
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:4DA6 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
        "   1: 0100007F:D431 0100007F:4DA6 01 00000000:00000000 00:00000000 00000000 65534        0 2 1 0 20 4 30 10 -1\n"
        "   2: 0100007F:4DA6 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0 20 4 30 10 -1\n"
        "   3: 0100007F:D432 0100007F:4DA6 01 garbled\n"
        "   4: 0100007F:D433 0100007F:4DA6 06 00000000:00000000 03:00000F9A 00000000     0        0 0 3 0000000000000000\n"
        "   5: 0100007F:D434 0100007F:4DA6 08 00000000:00000000 00:00000000 00000000  1000        0 4 1 0 20 4 30 10 -1\n";
    // The key is the local address followed by the remote one, so a connection within this machine
    // appears twice with the ends swapped, each time with its own owner. Here the client end on
    // port D431 belongs to 65534 and the server end on 4DA6 to 1000.
    const auto owners = socketOwners(table);
    EXPECT_EQ(owners.size(), 3u) << "the heading, the listener, the short line and the closed socket are skipped";
    EXPECT_EQ(owners.at("0100007F:D431 0100007F:4DA6"), 65534u);
    EXPECT_EQ(owners.at("0100007F:4DA6 0100007F:D431"), 1000u);
    EXPECT_EQ(owners.at("0100007F:D434 0100007F:4DA6"), 1000u) << "a peer that has sent its end still has its owner";
    EXPECT_FALSE(owners.contains("0100007F:D432 0100007F:4DA6"));
    EXPECT_FALSE(owners.contains("0100007F:D433 0100007F:4DA6")) << "TIME_WAIT is listed as root's, whoever it was";
}

// The kernel's socket diagnostics and its tables name the same owner for a live peer, and
// none for a peer that has gone.
TEST(Security, PeerOwnersFromTheKernelAndFromItsTables)
{
    // Both ways of looking up an owner go through the same steps, each with fresh sockets and a
    // fresh lookup object.
    for (const bool tables : {false, true}) {
        SCOPED_TRACE(tables ? "tables" : "socket diagnostics");
        const FileDescriptor listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listening.get(), 4), 0);
        // The port was left at 0, so the kernel chose a free one at the bind; it is read back here
        // for the client to connect to.
        ASSERT_EQ(::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
        FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Connecting before accepting works on one thread because the kernel completes the
        // handshake for a listening socket by itself and queues the connection.
        ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const FileDescriptor accepted(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(accepted.isOpen());

        PeerOwners owners;
        if (tables)
            owners.useTables();
        // The question is asked of the server's end and answered for the other one. Both ends were
        // opened by this process, so the owner is its own uid.
        EXPECT_EQ(owners.ownerOf(accepted.get()), ::getuid());
        EXPECT_EQ(owners.ownerOf(listening.get()), std::nullopt) << "a listener has no peer";

        const linger reset{1, 0};   // closed with a reset: the peer's socket is gone at once
        ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        client.close();
        owners.forget();
        // The same descriptor had an owner a moment ago. With the peer's socket gone the answer
        // must be empty, not the uid found earlier.
        EXPECT_EQ(owners.ownerOf(accepted.get()), std::nullopt);
    }
}

// Every refused connection gets its refusal; a few of one user are held until their peers
// close, the rest (and those of no known user) are closed at once.
TEST(Security, RefusalsHeldAreCappedPerUser)
{
    ensureApplication();
    using namespace std::chrono_literals;
    // The refusal is sent as given, seven bytes, and 2 is the cap for one user: of the three
    // connections of user 7 only the first two are held.
    RefusedConnections refused("refused", 2, 30s);
    std::vector<FileDescriptor> peers;
    // Hands over one end of a connected pair and keeps the other as the peer. The test never
    // closes `pair[0]`, which belongs to the refusing side from then on. What the peer sent is
    // already waiting unread when the refusal happens, and the non-blocking ends make a missing
    // answer fail the test instead of hanging it.
    const auto refuse = [&](std::optional<std::uint32_t> user, std::string_view sent) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
        ::send(pair[1], sent.data(), sent.size(), MSG_NOSIGNAL);
        refused.refuse(pair[0], user);
        peers.emplace_back(pair[1]);
    };
    refuse(7, "GET / HTTP/1.1\r\n\r\n");
    refuse(7, "");
    refuse(7, "");
    refuse(8, "");
    refuse(std::nullopt, "");
    EXPECT_EQ(refused.heldOf(7), 2u);
    EXPECT_EQ(refused.heldOf(8), 1u);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(i);
        // Zeroed and longer than the refusal, so the bytes received end in a null and can be
        // compared as text.
        char buffer[16] = {};
        EXPECT_EQ(::recv(peers[i].get(), buffer, sizeof buffer, 0), 7);
        EXPECT_EQ(std::string_view(buffer), "refused");
        EXPECT_EQ(::recv(peers[i].get(), buffer, sizeof buffer, 0), 0) << "the refusal is the whole answer";
        // The index follows the calls above: 0 and 1 are the first two of user 7 and 3 is the only
        // one of user 8. Number 2 is over the cap and number 4 has no known user.
        const bool held = i < 2 || i == 3;
        // A held connection has ended only its sending side and still takes a byte, while a closed
        // one makes the send fail. MSG_NOSIGNAL turns that failure into a return value instead of
        // a SIGPIPE that would end the test.
        EXPECT_EQ(::send(peers[i].get(), "x", 1, MSG_NOSIGNAL) == 1, held) << "closed at once unless held";
    }
    peers.clear();   // the peers close: the held ones are let go
    EXPECT_TRUE(waitUntil([&] { return refused.heldOf(7) == 0 && refused.heldOf(8) == 0; }));
}

TEST(Security, LoopbackNames)
{
    struct Case { const char* text; bool host; bool origin; };
    const Case cases[] = {
        {"127.0.0.1", true, false},
        {"localhost:1", true, false},
        {"[::1]:19878", true, false},
        {"127.0.0.1:", false, false},
        {"127.0.0.1:123456", false, false},
        {"127.0.0.2", false, false},
        {"::1", false, false},
        {"http://127.0.0.1", false, true},
        {"HTTP://LOCALHOST:80", false, true},
        {"https://[::1]", false, true},
        {"http://127.0.0.1.nip.io", false, false},
        {"http://user@127.0.0.1", false, false},
        {"null", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isLoopbackHost(c.text), c.host);
        EXPECT_EQ(isLoopbackOrigin(c.text), c.origin);
    }
}

} // namespace
