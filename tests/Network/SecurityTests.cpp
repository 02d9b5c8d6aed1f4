/*
 * Sends status requests with different Origin and Host headers to a running server and expects
 * those that name anything but this machine to be answered with 403 before the application is
 * called. The delegate's call count, taken before and after each request, shows whether the
 * application was reached. The second test puts the same kind of names straight to the two
 * loopback predicates, without a server.
 */
#include "ApiTestSupport.h"
#include "RawHttp.h"

#include "Network/RequestGuard.h"

#include <gtest/gtest.h>

namespace {

struct GuardCase {
    const char* name;
    std::string request;
    int status;
    std::string body;   // exact for refusals
};

// The headers come with their own line ends; the CR LF added at the end is the blank line, so an
// empty argument gives a request with no headers at all.
std::string statusRequest(const std::string& headers)
{
    return "GET /status HTTP/1.1\r\n" + headers + "\r\n";
}

TEST(Security, ForeignOriginsAndHostsNeverReachTheApplication)
{
    const std::string forbiddenOrigin = R"({"error":"Forbidden origin"})";
    const std::string forbiddenHost = R"({"error":"Forbidden host"})";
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
        {"LF-only lines", "GET /status HTTP/1.1\nOrigin: https://evil.example\n\n", 403, forbiddenOrigin},
        {"refused before the encoding test", "GET /status HTTP/1.1\r\nOrigin: null\r\n\r\n\xff", 403,
         forbiddenOrigin},
    };
    // Outlives the server, which is declared after it and so destroyed first.
    TestDelegate app;
    RunningServer running{WeakAPIDelegate(&app)};
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int callsBefore = app.calls();
        const HttpReply reply = sendRequest(running.port, c.request);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        // The rows are either 403 or 200, so this splits them completely: refused ones must leave
        // the call count as it was, served ones must raise it.
        if (c.status == 403) {
            EXPECT_EQ(reply.reason, "Forbidden");
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(app.calls(), callsBefore) << "the application was reached";
        } else {
            EXPECT_GT(app.calls(), callsBefore);
        }
    }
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
