/*
 * Checks how AppLifecycle passes opened links, the end of launch and activations on to the online
 * client and to AppState. The fixture swaps the client for two recording callbacks and, where
 * needed, the environment for one that counts permission refreshes and listeners. Each test builds
 * an AppState, then an AppLifecycle over it, triggers events and compares the fixture's counters.
 * The last test runs a real automation server on loopback and sends it HTTP requests.
 */
#include "App/AppLifecycle.h"
#include "TestSupport/AppFixtures.h"

#include "Network/LocalAPIServer.h"
#include "Network/LoopbackListener.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// One call to open: the links passed in together, and the exact list, order included, that must
// reach the client. An empty handedOver means every link is dropped.
struct UrlCase {
    const char* name;
    QStringList opened;
    QStringList handedOver;
};

const UrlCase kUrlCases[] = {
    {"sign-in redirects unchanged and in order, another scheme ignored",
     {"velnor-screen://oauth/callback?code=a", "https://x", "velnor-screen://oauth/callback?code=b"},
     {"velnor-screen://oauth/callback?code=a", "velnor-screen://oauth/callback?code=b"}},
    {"the scheme is compared case-sensitively", {"VELNOR-SCREEN://oauth/callback?code=c"}, {}},
    {"a longer scheme is another scheme", {"velnor-screen-beta://oauth/callback"}, {}},
    {"no scheme at all", {"oauth/callback?code=d", ""}, {}},
    {"any path of the scheme goes to the client", {"velnor-screen:other"}, {"velnor-screen:other"}},
    {"a query with odd characters is not rewritten",
     {"velnor-screen://oauth/callback?code=a%20b&state=x+y#frag"},
     {"velnor-screen://oauth/callback?code=a%20b&state=x+y#frag"}},
};

class AppLifecycleTest : public ::testing::Test, protected AppFixture {
protected:
    // The callbacks capture the fixture, so a state built from this environment must not outlive
    // it; the tests keep theirs as locals.
    AppEnvironment countingEnvironment()
    {
        AppEnvironment env = environment();
        env.refreshPermissions = [this] {
            ++permissionRefreshes;
            return QtFuture::makeReadyFuture(PermissionsState{});
        };
        // Any free port; the real listener, counted.
        LocalAPIServerOptions server;
        server.port = 0;
        server.makeListener = [this](std::uint16_t port) {
            ++listenersMade;
            return std::make_unique<LoopbackListener>(port);
        };
        env.makeAutomationServer = LocalAPIServer::factory(std::move(server));
        return env;
    }

    AppLifecycle::OnlineClient recordingClient()
    {
        return {[this] { ++tokenLoads; }, [this](const QString& url) { handedOver << url; }};
    }

    int permissionRefreshes = 0;
    // Atomic, so the count stays valid if the server makes its listener on another thread than the
    // one reading it.
    std::atomic<int> listenersMade = 0;
    int tokenLoads = 0;
    QStringList handedOver;
};

TEST_F(AppLifecycleTest, OnlyLinksOfTheProductsSchemeReachTheOnlineClient)
{
    AppState state(environment());
    AppLifecycle lifecycle(state, recordingClient());
    for (const UrlCase& c : kUrlCases) {
        SCOPED_TRACE(c.name);
        // The list is shared by the rows, so links left from the previous one would fail this one.
        handedOver.clear();
        lifecycle.open(c.opened);
        EXPECT_EQ(handedOver, c.handedOver);
    }
}

TEST_F(AppLifecycleTest, TheTokenIsLoadedOnceAfterLaunchHasReturned)
{
    AppState state(environment());
    AppLifecycle lifecycle(state, recordingClient());
    lifecycle.launchFinished();
    // Still zero here: the load is deferred, not made inside launchFinished.
    EXPECT_EQ(tokenLoads, 0);
    ASSERT_TRUE(waitUntil([&] { return tokenLoads > 0; }));
    // One more pass of the event loop lets a second queued load show up before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(tokenLoads, 1);
}

TEST_F(AppLifecycleTest, EveryActivationRefreshesButOneAutomationServerIsMadeAndStarted)
{
    AppState state(countingEnvironment());
    AppLifecycle lifecycle(state, recordingClient());
    EXPECT_EQ(state.apiServer(), nullptr);

    state.runStartupServices();   // the window's first show
    AutomationServer* server = state.apiServer();
    ASSERT_NE(server, nullptr);
    // The spy needs the server to exist, so the test relies on listening being signalled after
    // runStartupServices has returned.
    QSignalSpy listening(server, &LocalAPIServer::listening);
    lifecycle.becameActive();
    lifecycle.becameActive();
    EXPECT_EQ(state.apiServer(), server);

    // Three refreshes: one from startup and one from each of the two activations.
    ASSERT_TRUE(waitUntil([&] { return permissionRefreshes == 3; }));
    ASSERT_TRUE(waitForSignal(listening));
    EXPECT_EQ(listenersMade.load(), 1);

    // It serves: the health check answers, and so do the routes that read the root state.
    QNetworkAccessManager network;
    // Loopback needs no proxy; asking the desktop for one leaves a lookup running at exit.
    network.setProxy(QNetworkProxy::NoProxy);
    const auto get = [&](const char* path) {
        QUrl url(QStringLiteral("http://127.0.0.1/"));
        // Port 0 was asked for, so the port really bound has to be read from the server.
        url.setPort(server->listeningPort());
        url.setPath(QLatin1String(path));
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(waitForSignal(finished));
        // Deletion waits for the event loop, so the status can still be read below.
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(get("/health"), 200);
    EXPECT_EQ(get("/status"), 200);
    EXPECT_EQ(listening.count(), 1);
}

} // namespace
