/*
 * Drives the online client's token life from sign-in to sign-out against a fake service, a fake
 * keyring and a clock that moves only when a test moves it. A sign-in starts as a waiting task,
 * the test plays the browser and fetches the opened page, and the redirect it gets is handed to
 * the client as a callback, which triggers the code exchange and ends the task. Further tests
 * start from a token placed in the keyring and follow loading, refreshing and signing out. The
 * last ones check what may appear in log lines and error messages.
 */
#include "OnlineHarness.h"

#include "Document/Codec/JsonCodec.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Folds a result into one string so that a token and an error can be compared in the same way. The
// "token " prefix keeps the two apart.
std::string outcome(const Result<AuthToken, ClientError>& result)
{
    return result ? "token " + result->accessToken : result.error().message();
}

// Tests compare this text byte for byte with what the client stored, so its keys, spacing and date
// format must match the client's own.
std::string tokenJson(const std::string& access, const std::string& refresh, Date expiresAt)
{
    return Json{{"accessToken", access}, {"refreshToken", refresh}, {"expiresAt", iso8601String(expiresAt)}}.dump();
}

// Starts a sign-in and lets the browser reach the service: the waiting task and the
// redirect the browser was sent to.
struct StartedSignIn {
    // Stays pending until a callback, a timeout or an error ends it.
    QCoro::Task<Result<AuthToken, ClientError>> task;
    QString redirect;
    QString code;
    QString state;
};
// The redirect is only collected here. Each test decides when, in what order and in what altered
// form the client receives it.
StartedSignIn startSignIn(OnlineHarness& h)
{
    // A QCoro task runs at once until it first has to wait, so the page has been opened by the
    // time signIn() returns.
    StartedSignIn started{h.client->signIn(), {}, {}, {}};
    EXPECT_FALSE(h.opened.empty());
    // EXPECT_FALSE records the failure but carries on, and back() on an empty list would be
    // undefined.
    if (h.opened.empty())
        return started;
    // The latest page is the one this sign-in opened. Fetching it makes the service issue the code
    // that the later exchange uses.
    started.redirect = h.followSignInPage(h.opened.back());
    const QUrlQuery query(QUrl(started.redirect).query());
    started.code = query.queryItemValue("code");
    started.state = query.queryItemValue("state");
    return started;
}

TEST(OnlineSignIn, TheBrowserSignInExchangesTheCodeWithItsVerifierAndKeepsTheToken)
{
    OnlineHarness h;
    StartedSignIn signIn = startSignIn(h);
    ASSERT_EQ(h.opened.size(), 1u);
    const QUrl page = h.opened.front();
    EXPECT_EQ(page.path(), "/auth/oauth/authorize");
    // The names are collected in the order of the query, so the comparison below fixes their order
    // as well as their presence.
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(page).queryItems())
        names << name;
    EXPECT_EQ(names, QStringList({"client_id", "response_type", "code_challenge", "code_challenge_method", "redirect_uri", "state"}));
    // The fully encoded query shows what is really sent: the redirect URI keeps its ":" and "/"
    // unescaped.
    EXPECT_TRUE(page.query(QUrl::FullyEncoded).contains("&redirect_uri=velnor-screen://oauth/callback&")) << page.toString().toStdString();
    EXPECT_EQ(signIn.state.size(), 22);
    EXPECT_FALSE(signIn.task.isReady());

    // The callback's own task is not awaited. Waiting for the sign-in covers the exchange, since
    // that is what ends it.
    h.client->handleCallback(signIn.redirect);
    const auto result = QCoro::waitFor(signIn.task);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->accessToken, h.service.lastAccessToken());
    EXPECT_EQ(result->refreshToken, h.service.lastRefreshToken());
    // The clock stands still at 10:00 unless a test moves it, so the expiry is exactly 11:00 and
    // needs no tolerance.
    EXPECT_EQ(result->expiresAt, h.now + 3600s);
    EXPECT_TRUE(h.client->isSignedIn());
    EXPECT_EQ(h.client->currentToken(), *result);

    const auto exchanges = h.service.requestsTo("/auth/oauth/token");
    ASSERT_EQ(exchanges.size(), 1u);
    auto fields = FakeOnlineService::formFields(exchanges[0].body);
    // The size has to be checked before the lookups below, because operator[] adds an empty entry
    // for a missing key.
    EXPECT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields["grant_type"], "authorization_code");
    EXPECT_EQ(fields["code"], signIn.code.toStdString());
    EXPECT_EQ(fields["code_verifier"].size(), 43u);
    EXPECT_EQ(fields["client_id"], "velnor-screen");
    EXPECT_EQ(fields["redirect_uri"], "velnor-screen://oauth/callback");

    // Stored compactly, with exactly the three keys and a whole-second UTC date.
    const std::optional<QByteArray> stored = h.storedToken();
    ASSERT_TRUE(stored);
    // Comparing the whole text also catches an extra key or added spacing, which a parsed
    // comparison would let through.
    EXPECT_EQ(stored->toStdString(), tokenJson(result->accessToken, result->refreshToken, h.now + 3600s));
    EXPECT_TRUE(stored->contains(R"("expiresAt":"2026-05-01T11:00:00Z")"));
}

TEST(OnlineSignIn, CallbacksAreCheckedForTheStateFirstThenShapeErrorAndCode)
{
    // "token" ends the task with a token and "error" ends it with the case's message.
    // "stillWaiting" means the callback was ignored and the task goes on.
    enum class Expect { token, error, stillWaiting };
    struct Case {
        const char* name;
        QString url;  // {code} and {state} are the ones the service issued
        Expect expect;
        std::string message = {};
    };
    const std::string invalid = "The server returned an unexpected response.";
    // The order of the checks shows in the mixed cases: an error under a foreign state is ignored
    // rather than reported, and a wrong path is an error only because its state matches. "error"
    // without a value does not count as an error, so the code beside it is used. QUrl turns scheme
    // and host into lower case, so the two cases in capitals can be told apart only by the raw
    // text.
    const Case cases[] = {
        {"the registered redirect", "velnor-screen://oauth/callback?code={code}&state={state}", Expect::token},
        {"the first of two codes", "velnor-screen://oauth/callback?code={code}&code=other&state={state}", Expect::token},
        {"an error without a value", "velnor-screen://oauth/callback?error&code={code}&state={state}", Expect::token},
        {"a scheme in capitals", "VELNOR-SCREEN://oauth/callback?code={code}&state={state}", Expect::error, invalid},
        {"a host in capitals", "velnor-screen://OAUTH/callback?code={code}&state={state}", Expect::error, invalid},
        {"a trailing slash", "velnor-screen://oauth/callback/?code={code}&state={state}", Expect::error, invalid},
        {"another path", "velnor-screen://oauth/done?code={code}&state={state}", Expect::error, invalid},
        {"an error with a value", "velnor-screen://oauth/callback?error=access_denied&code={code}&state={state}", Expect::error,
         "Server error (0): access_denied"},
        {"an empty code", "velnor-screen://oauth/callback?code=&state={state}", Expect::error, invalid},
        {"no code", "velnor-screen://oauth/callback?state={state}", Expect::error, invalid},
        {"a code without a value", "velnor-screen://oauth/callback?code&state={state}", Expect::error, invalid},
        {"a foreign state", "velnor-screen://oauth/callback?code={code}&state=someone-else", Expect::stillWaiting},
        {"no state", "velnor-screen://oauth/callback?code={code}", Expect::stillWaiting},
        {"a state without a value", "velnor-screen://oauth/callback?code={code}&state", Expect::stillWaiting},
        {"an error under a foreign state", "velnor-screen://oauth/callback?error=access_denied&state=x", Expect::stillWaiting},
        {"no query", "velnor-screen://oauth/callback", Expect::stillWaiting},
        {"not a URL", "::", Expect::stillWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps states, tokens and recorded requests from carrying
        // over.
        OnlineHarness h;
        StartedSignIn signIn = startSignIn(h);
        QString url = c.url;
        // Cases without the placeholders pass through unchanged.
        url.replace("{code}", signIn.code).replace("{state}", signIn.state);
        QCoro::waitFor(h.client->handleCallback(url));

        if (c.expect == Expect::stillWaiting) {
            EXPECT_FALSE(signIn.task.isReady());
            // An ignored callback must not spend the code: no exchange may have been sent.
            EXPECT_TRUE(h.service.requestsTo("/auth/oauth/token").empty());
        } else {
            // The assertion stops the test here, since waiting on an unfinished task would block
            // until the sign-in times out.
            ASSERT_TRUE(signIn.task.isReady());
            EXPECT_EQ(outcome(QCoro::waitFor(signIn.task)),
                      c.expect == Expect::token ? "token " + h.service.lastAccessToken() : c.message);
        }
        if (c.expect == Expect::token)
            continue;
        // The sign-in is still pending: its own redirect completes it.
        QCoro::waitFor(h.client->handleCallback(signIn.redirect));
        // This holds after the error cases too. There the waiting task has already ended with its
        // error, yet the client still knows the state and accepts the right redirect.
        EXPECT_TRUE(h.client->isSignedIn());
        // Only an ignored callback leaves a task to finish; in the error cases its result was
        // checked above.
        if (c.expect == Expect::stillWaiting) {
            ASSERT_TRUE(signIn.task.isReady());
            EXPECT_EQ(outcome(QCoro::waitFor(signIn.task)), "token " + h.service.lastAccessToken());
        }
    }
}

TEST(OnlineSignIn, TheExchangeOutcomeEndsTheSignIn)
{
    using Response = LoopbackHttpServer::Response;
    struct Case {
        const char* name;
        Response reply;
        std::string message;
    };
    // A refusal quotes the status and body, and a body that is not valid UTF-8 is left out, which
    // leaves nothing after the colon. Decoding errors end with the path of the member at fault,
    // such as $.expires_in, except when the reply is not JSON at all.
    const Case cases[] = {
        {"a refused code", Response::text(400, "invalid_grant"), "Server error (400): invalid_grant"},
        {"a body that is not UTF-8", Response::text(500, "\xff\xfe"), "Server error (500): "},
        {"not JSON", Response::json(200, "<html>"), "Could not decode the server response: The given data was not valid JSON."},
        {"no access token", Response::json(200, R"({"refresh_token":"r"})"),
         R"(Could not decode the server response: No value associated with key "access_token". (at $.access_token))"},
        {"a lifetime that is no integer", Response::json(200, R"({"access_token":"a","expires_in":"soon"})"),
         "Could not decode the server response: Expected an integer but found a string. (at $.expires_in)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineHarness h;
        StartedSignIn signIn = startSignIn(h);
        // The override replaces the answers to token requests only, so the sign-in page has
        // already issued a real code and state.
        h.service.tokenOverride = c.reply;
        h.client->handleCallback(signIn.redirect);
        EXPECT_EQ(outcome(QCoro::waitFor(signIn.task)), c.message);
        EXPECT_FALSE(h.client->isSignedIn());
        EXPECT_FALSE(h.storedToken());
        // The pending values are gone with the exchange: the same redirect is now ignored.
        h.service.tokenOverride.reset();
        QCoro::waitFor(h.client->handleCallback(signIn.redirect));
        // The count stays at one although the service would now answer normally, which shows that
        // the client dropped the callback itself.
        EXPECT_EQ(h.service.requestsTo("/auth/oauth/token").size(), 1u);
    }
}

TEST(OnlineSignIn, TokenRepliesWithoutRefreshTokenOrLifetimeGetAnEmptyOneAndAnHour)
{
    struct Case {
        const char* name;
        FakeOnlineService::TokenShape shape;
        bool hasRefreshToken;
        std::chrono::seconds lifetime;
    };
    // The shape lists whether a refresh token is sent, the lifetime, and whether missing members
    // are written as null. A null has to be treated like a missing member.
    const Case cases[] = {
        {"both", {true, 120, false}, true, 120s},
        {"neither", {false, std::nullopt, false}, false, 3600s},
        {"both null", {false, std::nullopt, true}, false, 3600s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineHarness h;
        h.service.tokenShape = c.shape;
        StartedSignIn signIn = startSignIn(h);
        h.client->handleCallback(signIn.redirect);
        const auto token = QCoro::waitFor(signIn.task);
        ASSERT_TRUE(token) << token.error().message();
        EXPECT_EQ(token->refreshToken, c.hasRefreshToken ? h.service.lastRefreshToken() : "");
        // With 120 the token ends two minutes after the clock's time; with no lifetime given, 3600
        // seconds are assumed.
        EXPECT_EQ(token->expiresAt, h.now + c.lifetime);

        // Expired now; only a token with a refresh token is refreshed.
        h.now += 2h;
        QCoro::waitFor(h.client->refreshTokenIfNeeded());
        // The first request is the code exchange. A second one appears only if there was a refresh
        // token to send, even though both kinds of token have expired.
        EXPECT_EQ(h.service.requestsTo("/auth/oauth/token").size(), c.hasRefreshToken ? 2u : 1u);
    }
}

// Each new sign-in replaces the pending state, so only the newest page can complete. Its callback
// then ends every sign-in that is waiting, including the older one.
TEST(OnlineSignIn, SignInsWaitTogetherAndTheLatestStateWins)
{
    OnlineHarness h;
    StartedSignIn first = startSignIn(h);
    StartedSignIn second = startSignIn(h);
    ASSERT_EQ(h.opened.size(), 2u);
    ASSERT_NE(first.state, second.state);

    // The redirect is genuine and its code unused, but its state has been replaced, so it is
    // ignored and neither task ends.
    QCoro::waitFor(h.client->handleCallback(first.redirect));  // an earlier sign-in's state
    EXPECT_FALSE(first.task.isReady());
    EXPECT_FALSE(second.task.isReady());

    QCoro::waitFor(h.client->handleCallback(second.redirect));
    ASSERT_TRUE(first.task.isReady());
    ASSERT_TRUE(second.task.isReady());
    // Both tasks receive the token of the one exchange.
    const std::string expected = "token " + h.service.lastAccessToken();
    EXPECT_EQ(outcome(QCoro::waitFor(first.task)), expected);
    EXPECT_EQ(outcome(QCoro::waitFor(second.task)), expected);
}

TEST(OnlineSignIn, AWaitingSignInEndsAfterItsTimeAndForgetsItsState)
{
    VelnorOnlineClient::Options options;
    // Short enough to run out during the test, possibly while startSignIn is still fetching the
    // page. The wait below works in either case.
    options.signInWait = 1ms;
    OnlineHarness h(options);
    StartedSignIn signIn = startSignIn(h);
    EXPECT_EQ(outcome(QCoro::waitFor(signIn.task)), "Network error: Sign-in timed out.");

    // The redirect comes too late: the state was dropped at the timeout, so no exchange is sent.
    QCoro::waitFor(h.client->handleCallback(signIn.redirect));
    EXPECT_TRUE(h.service.requestsTo("/auth/oauth/token").empty());
    EXPECT_FALSE(h.client->isSignedIn());
}

TEST(OnlineSignIn, AStoredTokenIsUsedOnlyWhileItLastsMoreThanAMinute)
{
    struct Case {
        const char* name;
        std::chrono::seconds remaining;
        bool usesStoredToken;
    };
    // The limit is strict: with 61 s left the stored token is returned, and with exactly 60 s left
    // the browser opens.
    const Case cases[] = {
        {"61 s", 61s, true},
        {"exactly 60 s", 60s, false},
        {"expired", -10s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineHarness h;
        h.storeToken(QByteArray::fromStdString(tokenJson("stored-access", "stored-refresh", h.now + c.remaining)));
        // No load comes first; signIn() reads the keyring itself. With a usable token it finishes
        // without waiting, so the task is ready on return.
        auto signIn = h.client->signIn();
        EXPECT_EQ(signIn.isReady(), c.usesStoredToken);
        // In the cases that open a page the sign-in is left waiting, and the harness's destructor
        // ends it.
        EXPECT_EQ(h.opened.size(), c.usesStoredToken ? 0u : 1u);
        if (c.usesStoredToken) {
            EXPECT_EQ(outcome(QCoro::waitFor(signIn)), "token stored-access");
            EXPECT_EQ(h.client->currentToken()->refreshToken, "stored-refresh");
        }
    }
}

TEST(OnlineSignIn, LoadingTheStoredTokenAcceptsOnlyTheStoredFormAndDropsPlaceholders)
{
    struct Case {
        const char* name;
        std::string stored;
        bool loads;
        bool itemStays;
    };
    const std::string date = "\"2026-05-01T12:00:00Z\"";
    // An item that cannot be read is refused but left in the keyring, while one holding a
    // placeholder token is deleted. An empty refresh token is a valid stored value, and a date
    // with fractions of a second is not accepted.
    const Case cases[] = {
        {"the stored form", R"({"accessToken":"a","refreshToken":"r","expiresAt":)" + date + "}", true, true},
        {"an empty refresh token", R"({"accessToken":"a","refreshToken":"","expiresAt":)" + date + "}", true, true},
        {"no expiresAt", R"({"accessToken":"a","refreshToken":"r"})", false, true},
        {"a date with a fraction", R"({"accessToken":"a","refreshToken":"r","expiresAt":"2026-05-01T12:00:00.5Z"})", false, true},
        {"not JSON", "token", false, true},
        {"the placeholder access token", R"({"accessToken":"demo-token","refreshToken":"r","expiresAt":)" + date + "}", false, false},
        {"the placeholder refresh token", R"({"accessToken":"a","refreshToken":"demo-refresh","expiresAt":)" + date + "}", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineHarness h;
        h.storeToken(QByteArray::fromStdString(c.stored));
        const std::optional<AuthToken> loaded = h.client->loadStoredToken();
        EXPECT_EQ(loaded.has_value(), c.loads);
        EXPECT_EQ(h.client->isSignedIn(), c.loads);
        EXPECT_EQ(h.storedToken().has_value(), c.itemStays);
        if (c.loads) {
            EXPECT_EQ(loaded->expiresAt, std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + 12h);
        }
    }
}

// Loading replaces the token in memory only when it finds one. A keyring emptied from outside does
// not sign the user out.
TEST(OnlineSignIn, ALoadThatFindsNothingKeepsTheTokenInMemory)
{
    OnlineHarness h;
    h.storeToken(QByteArray::fromStdString(tokenJson("a", "r", h.now + 1h)));
    ASSERT_TRUE(h.client->loadStoredToken());
    // Empties the fake directly, without the client knowing.
    h.secrets->items.clear();
    EXPECT_EQ(h.client->loadStoredToken(), std::nullopt);
    EXPECT_EQ(h.client->currentToken()->accessToken, "a");
}

// Signing out clears the token in memory and the stored item, and a second call with nothing left
// to clear is harmless.
TEST(OnlineSignIn, SigningOutForgetsTheTokenEverywhereAndMayBeRepeated)
{
    OnlineHarness h;
    h.storeToken(QByteArray::fromStdString(tokenJson("a", "r", h.now + 1h)));
    ASSERT_TRUE(h.client->loadStoredToken());
    h.client->signOut();
    EXPECT_FALSE(h.client->isSignedIn());
    EXPECT_FALSE(h.storedToken());
    h.client->signOut();
    EXPECT_FALSE(h.client->isSignedIn());
    // Signing out is local: the service receives no request.
    EXPECT_TRUE(h.service.requests().empty());
}

TEST(OnlineSignIn, WithoutAKeyringTheSignInStillSucceedsAndTheTokenStaysInMemoryOnly)
{
    // Declared before the harness and so destroyed after it, which keeps lines written during the
    // client's teardown in the capture.
    LogCapture log;
    OnlineHarness h;
    // Set before the sign-in starts, so reading an earlier token fails as well as storing the new
    // one, and neither may stop the sign-in.
    h.secrets->failure = SecretStoreError{SecretStoreError::Kind::unavailable, 1, "Could not connect: No such file or directory"};
    StartedSignIn signIn = startSignIn(h);
    h.client->handleCallback(signIn.redirect);
    const auto token = QCoro::waitFor(signIn.task);
    ASSERT_TRUE(token) << token.error().message();
    EXPECT_TRUE(h.client->isSignedIn());
    EXPECT_TRUE(h.secrets->items.empty());
    const auto lines = log.lines();
    // The exact line is searched for among all the lines, so others may be logged beside it.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[VelnorOnlineClient] the token is kept in memory only: The keyring is unavailable: no unlocked "
                        "Secret Service could be reached."),
              lines.end());
}

// ---- refresh

struct RefreshCase {
    const char* name;
    std::chrono::seconds remaining;
    std::optional<LoopbackHttpServer::Response> reply;  // none: the service's own token reply
    // False both when no refresh is attempted and when one fails; the remaining time tells the two
    // apart.
    bool refreshes;
    std::vector<std::string> logLines;
};

TEST(OnlineRefresh, ATokenCloseToItsEndIsRefreshedAndAFailedRefreshChangesNothing)
{
    using Response = LoopbackHttpServer::Response;
    // A token with 60 s or less left is refreshed, the same limit at which signIn() stops using
    // it. A refusal from the service is not logged, while a successful status with an unreadable
    // body is.
    const RefreshCase cases[] = {
        {"30 s left", 30s, std::nullopt, true, {}},
        {"exactly 60 s left", 60s, std::nullopt, true, {}},
        {"61 s left", 61s, std::nullopt, false, {}},
        {"a refused refresh", 10s, Response::json(400, R"({"error":"invalid_grant"})"), false, {}},
        {"a reply that is not JSON", 10s, Response::json(200, "{"), false,
         {"[VelnorOnlineClient] refresh failed: Could not decode the server response: The given data was not valid JSON."}},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OnlineHarness h;
        const std::string old = tokenJson("old-access", "old-refresh", h.now + c.remaining);
        h.storeToken(QByteArray::fromStdString(old));
        // Makes the old refresh token valid at the service, so the cases without an override get a
        // normal token reply.
        h.service.acceptRefreshToken("old-refresh");
        h.service.tokenOverride = c.reply;
        ASSERT_TRUE(h.client->loadStoredToken());

        QCoro::waitFor(h.client->refreshTokenIfNeeded());
        const auto requests = h.service.requestsTo("/auth/oauth/token");
        // A failed refresh has still sent its one request, so the request count depends on the
        // time left and not on the outcome.
        if (c.remaining <= 60s) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(FakeOnlineService::formFields(requests[0].body),
                      (std::map<std::string, std::string>{
                          {"grant_type", "refresh_token"}, {"refresh_token", "old-refresh"}, {"client_id", "velnor-screen"}}));
        } else {
            EXPECT_TRUE(requests.empty());
        }
        const AuthToken now = *h.client->currentToken();
        if (c.refreshes) {
            EXPECT_EQ(now.accessToken, h.service.lastAccessToken());
            EXPECT_EQ(now.refreshToken, h.service.lastRefreshToken());
            // A refresh has to store the new pair as well; otherwise the next start would load the
            // old tokens.
            EXPECT_EQ(h.storedToken()->toStdString(), tokenJson(now.accessToken, now.refreshToken, h.now + 3600s));
        } else {
            EXPECT_EQ(now.accessToken, "old-access");
            // After a failure the stored text is the same byte for byte, which keeps the old
            // refresh token for another try.
            EXPECT_EQ(h.storedToken()->toStdString(), old);
        }
        // The whole list is compared, so an unexpected extra line fails the test, including one
        // after a successful refresh.
        EXPECT_EQ(log.lines(), c.logLines);
    }
}

TEST(OnlineRefresh, ARefreshThatCannotReachTheServiceIsLoggedAndChangesNothing)
{
    LogCapture log;
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Once the listener is closed, connecting to that
    // port is refused at once instead of waiting for a timeout.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // This harness lends only its clock and its keyring; the client under test is the separate one
    // below, with an address where nothing listens.
    OnlineHarness h;
    VelnorOnlineClient::Options unreachable;
    unreachable.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // The client reads the clock through this reference, so the harness has to be declared first
    // and outlive it.
    unreachable.now = [&h] { return h.now; };
    unreachable.keyring = std::make_shared<KeyringStore>(h.secrets);
    VelnorOnlineClient client(unreachable);
    // The token expires at the current time, so a refresh is due.
    h.storeToken(QByteArray::fromStdString(tokenJson("old-access", "old-refresh", h.now)));
    ASSERT_TRUE(client.loadStoredToken());

    QCoro::waitFor(client.refreshTokenIfNeeded());
    EXPECT_EQ(client.currentToken()->accessToken, "old-access");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[VelnorOnlineClient] refresh failed: Network error: Connection refused"});
}

TEST(OnlineRefresh, FormValuesArePercentEncodedOnTheWire)
{
    OnlineHarness h;
    // The token holds a space and a plus sign. A form reader turns "+" into a space, so an
    // unescaped plus would arrive as a different token.
    h.storeToken(QByteArray::fromStdString(tokenJson("a", "a b+c", h.now)));
    ASSERT_TRUE(h.client->loadStoredToken());
    QCoro::waitFor(h.client->refreshTokenIfNeeded());
    const auto requests = h.service.requestsTo("/auth/oauth/token");
    // Only the request body is checked here, not how the service answers it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].body.contains("refresh_token=a%20b%2Bc")) << requests[0].body.toStdString();
}

// ---- what reaches logs and error texts

TEST(OnlineSignIn, NoTokenCodeVerifierOrStateReachesALogLineOrAnErrorText)
{
    LogCapture log;
    std::vector<std::string> errors;
    {
        OnlineHarness h;
        // A sign-in with a stray callback first, then its own.
        StartedSignIn signIn = startSignIn(h);
        // The callback carries a real code under a wrong state, so the log line about ignoring it
        // has a secret it could leak.
        QCoro::waitFor(h.client->handleCallback("velnor-screen://oauth/callback?code=" + signIn.code + "&state=stale"));
        QCoro::waitFor(h.client->handleCallback(signIn.redirect));
        ASSERT_TRUE(QCoro::waitFor(signIn.task));
        // A refresh whose reply is broken, then one that works.
        h.now += 2h;
        // The body stops after the key, which makes the refresh fail in decoding and write a log
        // line.
        h.service.tokenOverride = LoopbackHttpServer::Response::json(200, R"({"access_token":)");
        QCoro::waitFor(h.client->refreshTokenIfNeeded());
        h.service.tokenOverride.reset();
        QCoro::waitFor(h.client->refreshTokenIfNeeded());
        // A sign-in whose exchange fails, with the keyring gone.
        h.secrets->failure = SecretStoreError{SecretStoreError::Kind::unavailable, 1, "Could not connect"};
        StartedSignIn failing = startSignIn(h);
        // A number where a string is expected: the error has to describe the type without
        // revealing anything else.
        h.service.tokenOverride = LoopbackHttpServer::Response::json(200, R"({"access_token":7})");
        h.client->handleCallback(failing.redirect);
        // If this sign-in succeeded, outcome() would return the access token and the search below
        // would find it.
        errors.push_back(outcome(QCoro::waitFor(failing.task)));

        std::vector<std::string> secrets = h.service.secretsSeen();
        // This check and the one on the lines keep the test from passing with nothing to compare.
        ASSERT_GE(secrets.size(), 8u);
        const auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "[VelnorOnlineClient] ignored a sign-in callback without the pending sign-in's state"),
                  lines.end());
        // Each secret is searched for as a substring in each log line and each error text, so one
        // embedded in a URL or a quoted body is found too.
        for (const std::string& secret : secrets) {
            for (const std::string& text : lines)
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            for (const std::string& text : errors)
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
}

TEST(OnlineClientError, DescriptionsNameTheCaseAndCutServerTextsAt200Characters)
{
    // "e" with a combining acute accent: one character, two code points.
    QString accented;
    // 250 characters of two UTF-16 units each give a string of 500 units.
    for (int i = 0; i < 250; ++i)
        accented += QStringLiteral("e\u0301");
    const std::string longBody = accented.toStdString();
    // 200 characters take 400 units here. Cutting at 200 units or code points would leave only 100
    // characters, so this tells the ways of counting apart.
    const std::string first200 = accented.left(400).toStdString();
    struct Case {
        const char* name;
        ClientError error;
        std::string message;
    };
    const Case cases[] = {
        {"server", ClientError::server(500, "boom"), "Server error (500): boom"},
        {"server, long body", ClientError::server(502, longBody), "Server error (502): " + first200},
        {"decoding", ClientError::decoding("bad"), "Could not decode the server response: bad"},
        {"transport", ClientError::transport("Connection refused"), "Network error: Connection refused"},
        {"file unavailable", ClientError::fileUnavailable("/tmp/a b.mov"), "Could not read file at /tmp/a b.mov."},
        {"not authenticated", ClientError::notAuthenticated(), "You are not signed in to Velnor Online."},
        {"invalid response", ClientError::invalidResponse(), "The server returned an unexpected response."},
        {"unauthorized", ClientError::unauthorized(), "Your session has expired. Please sign in again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.message);
    }
    // Only the message is shortened; the error keeps the complete body.
    EXPECT_EQ(ClientError::server(502, longBody).body, longBody);
}

}  // namespace
