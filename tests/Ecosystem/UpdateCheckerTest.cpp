/*
 * Drives UpdateChecker through complete checks against an HTTP server on the loopback interface
 * and looks at what it offers, stores, logs and opens. The fixture owns the server's reply, the
 * clock, a settings file and the list of opened links. The checker reaches them through the
 * lambdas in its options, so a test steers the next check by assigning to a member. A check runs
 * asynchronously: it is started, the event loop runs until isCheckingChanged arrives, and only
 * then are the results read. Version comparison and the default options are tested without the
 * fixture.
 */
#include "Ecosystem/UpdateChecker.h"

#include "TestSupport/CoreApplication.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/Log.h"
#include "Support/Version.h"
#include "TestSupport/LoopbackHttpServer.h"
#include "TestSupport/TempDir.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Response = LoopbackHttpServer::Response;

// The lines live in static storage because the log sink is a plain function with no fixture to
// write into. They outlast each test, so whoever counts them has to clear them first.
std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void captureLine(std::string_view line)
{
    logLines().emplace_back(line);
}

// Counts only lines that begin with the prefix: rfind with start position 0 can match nowhere but
// at the front, so a line that mentions the text further on is not counted.
int failureLines()
{
    int count = 0;
    for (const std::string& line : logLines())
        count += line.rfind("[UpdateChecker] Failed: ", 0) == 0 ? 1 : 0;
    return count;
}

// A fixed UTC moment, so that tests can state stored times as exact offsets from it instead of
// reading the real clock.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// The arguments are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes. The closing brace comes last to leave room for the optional member.
QByteArray manifest(const std::string& version, const std::string& minimum = "",
                    const std::string& downloadURL = "https://downloads.tarnwick.tech/velnor-screen.tar.gz")
{
    std::string text = R"({"version": ")" + version + R"(", "build": "7", "releaseNotes": "Faster export.",)" +
                       R"( "downloadURL": ")" + downloadURL + R"(", "releaseDate": "2025-01-02")";
    // An empty minimum leaves the member out altogether. A manifest that has the member with an
    // empty value must be written by hand, as AnEmptyMinimumIsIgnored does.
    if (!minimum.empty())
        text += R"(, "minimumVersion": ")" + minimum + "\"";
    return QByteArray::fromStdString(text + "}");
}

// The checker as the application makes it, pointed at a loopback manifest server, a
// settable clock, a temporary settings file and a recorder in place of the browser.
class UpdateCheckerTest : public testing::Test {
protected:
    // Before the fixture's server exists: its socket needs the application's event loop.
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override
    {
        // Lines recorded by an earlier test would otherwise be counted in this one.
        logLines().clear();
        Log::setSink(captureLine);
    }
    void TearDown() override { Log::setSink(nullptr); }

    // The lambdas capture the fixture, so a checker made from these options must not outlive it.
    // They read the clock when called, which lets a test move `now` after the checker exists.
    UpdateCheckerOptions options(std::chrono::milliseconds transferTimeout = std::chrono::milliseconds(60'000))
    {
        UpdateCheckerOptions o;
        o.updateURL = server.baseUrl().resolved(QUrl(QStringLiteral("/api/screen-version.json")));
        o.now = [this] { return now; };
        o.openURL = [this](const QUrl& url) { opened.push_back(url); };
        o.transferTimeout = transferTimeout;
        return o;
    }

    // Each call builds a fresh checker over the same settings, so a second call shows what a
    // restarted application would read back.
    std::unique_ptr<UpdateChecker> makeChecker() { return std::make_unique<UpdateChecker>(defaults, options()); }

    // Runs one check and waits for its end.
    static void check(UpdateChecker& checker)
    {
        // The spy has to exist before the check starts. wait() needs a signal emitted while it is
        // waiting, so the change to "checking" made inside checkForUpdates() does not end it; the
        // change back does.
        QSignalSpy finished(&checker, &UpdateChecker::isCheckingChanged);
        checker.checkForUpdates();
        // A failing ASSERT leaves only this helper; the calling test carries on with its own
        // expectations.
        ASSERT_TRUE(checker.isChecking());
        ASSERT_TRUE(finished.wait(30'000));
        ASSERT_FALSE(checker.isChecking());
    }

    // For checkForUpdatesIfNeeded(), which may rightly start nothing: an idle checker returns at
    // once, where check() would fail.
    static void finish(UpdateChecker& checker)
    {
        if (checker.isChecking()) {
            QSignalSpy finished(&checker, &UpdateChecker::isCheckingChanged);
            ASSERT_TRUE(finished.wait(30'000));
        }
    }

    // Declaration order matters from here on. The settings file lies in this folder, so the folder
    // must be created before `defaults` and destroyed after it.
    TempDir config;
    UserSettings defaults{QString::fromStdString((config.path() / "settings.ini").string())};
    QByteArray served = manifest("99.0");
    int status = 200;
    // The handler reads `status` and `served` for each request, so assigning to them changes the
    // next reply without a new server.
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request&) { return Response::json(status, served); }};
    QDateTime now = kStart;
    std::vector<QUrl> opened;
};

// The expected results fit a comparison of dot-separated whole numbers in which a piece that is no
// number is dropped and a missing position counts as 0. "1.2.3-beta" becomes 1, 2: below 1.2.3,
// since 0 < 3 in the third position, yet the same as 1.2. "rc2.0" leaves just 0, which is below
// 1.0.
TEST(VersionOrdering, ComparesNumbersPositionByPosition)
{
    struct Case {
        const char* a;
        const char* b;
        VersionOrder expected;
    };
    // The two 19-digit values are the largest signed 64-bit integer and its predecessor. They
    // would compare equal as doubles, so this row demands integer comparison.
    const Case cases[] = {
        {"1.2", "1.2.0", VersionOrder::same},
        {"1.9", "1.10", VersionOrder::ascending},
        {"2.0", "1.99.99", VersionOrder::descending},
        {"1.2.3-beta", "1.2.3", VersionOrder::ascending},
        {"1.2.3-beta", "1.2", VersionOrder::same},
        {"rc2.0", "1.0", VersionOrder::ascending},
        {"1.-1", "1", VersionOrder::ascending},
        {"1..2", "1.2", VersionOrder::same},
        {"+2", "2", VersionOrder::same},
        {"abc", "", VersionOrder::same},
        {"1.99999999999999999999.5", "1.5", VersionOrder::same},  // the overflowing piece is dropped
        {"9223372036854775807", "9223372036854775806", VersionOrder::descending},
        {"0.1.0", "0.0.0", VersionOrder::descending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateChecker::compare(c.a, c.b), c.expected);
    }
}

// Twelve hours are 43,200 seconds and the limit is inclusive: 43,199 is too early, 43,200 is due.
// A last check in the future gives a negative age and is not due either. A missing switch counts
// as on, but a stored value that is no Boolean counts as off.
TEST_F(UpdateCheckerTest, AutomaticChecksRunOnlyWhenOnAndTwelveHoursAfterTheLastOne)
{
    struct Case {
        const char* name;
        // Without a value the key is not written at all, which is a different case from any stored
        // value.
        std::optional<qint64> lastCheckSecondsAgo;
        std::optional<QVariant> storedAutoCheck;
        bool checks;
    };
    const Case cases[] = {
        {"first launch", std::nullopt, std::nullopt, true},
        {"43,199 s ago", 43'199, std::nullopt, false},
        {"43,200 s ago", 43'200, std::nullopt, true},
        {"in the future", -10, std::nullopt, false},
        {"switched off", std::nullopt, false, false},
        {"switched on", 50'000, true, true},
        {"switch holds no Boolean", std::nullopt, QStringLiteral("sometimes"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own settings file, so a key written by one case cannot decide the
        // next.
        TempDir folder;
        UserSettings settings(QString::fromStdString((folder.path() / "settings.ini").string()));
        if (c.lastCheckSecondsAgo)
            settings.setDate(UpdateChecker::lastCheckKey, kStart.addSecs(-*c.lastCheckSecondsAgo));
        if (c.storedAutoCheck)
            settings.setValue(UpdateChecker::autoCheckOnStartupKey, *c.storedAutoCheck);
        // The server is shared by all cases and keeps its requests, so only the difference belongs
        // to this case.
        const std::size_t requestsBefore = server.requests().size();

        UpdateChecker checker(settings, options());
        checker.checkForUpdatesIfNeeded();
        // Read before the event loop runs again: the decision to fetch must already show when the
        // call returns.
        EXPECT_EQ(checker.isChecking(), c.checks);
        finish(checker);
        EXPECT_EQ(server.requests().size() - requestsBefore, c.checks ? 1u : 0u);
    }
}

// The offer, the version details and the time of the check are followed through two checks by one
// checker. The second reply names the running version itself, which must clear both the flag and
// the details.
TEST_F(UpdateCheckerTest, ANewerVersionIsOfferedAndAnEqualOneWithdrawsTheOffer)
{
    auto checker = makeChecker();
    check(*checker);
    EXPECT_TRUE(checker->updateAvailable());
    ASSERT_TRUE(checker->latestVersion());
    EXPECT_EQ(checker->latestVersion()->version, "99.0");
    EXPECT_EQ(checker->latestVersion()->releaseNotes, "Faster export.");
    EXPECT_FALSE(checker->requiresMandatoryUpdate());
    EXPECT_EQ(checker->lastChecked(), kStart);
    EXPECT_EQ(defaults.dateValue(UpdateChecker::lastCheckKey), kStart);
    EXPECT_EQ(server.requests().front().path(), "/api/screen-version.json");

    served = manifest(std::string(appVersion));
    now = kStart.addSecs(60);
    // Created after the first check, so it counts the withdrawal alone and not the offer before
    // it.
    QSignalSpy withdrawn(checker.get(), &UpdateChecker::updateAvailableChanged);
    check(*checker);
    EXPECT_FALSE(checker->updateAvailable());
    EXPECT_FALSE(checker->latestVersion());
    EXPECT_EQ(withdrawn.size(), 1);
    EXPECT_EQ(makeChecker()->lastChecked(), kStart.addSecs(60)) << "read back at creation";
    EXPECT_EQ(failureLines(), 0);
}

// Relies on the running version being below 2.0. Skipping stores the version's text and clears the
// offer; "2.0.0" equals "2.0" as a number but differs as text, so it is offered.
TEST_F(UpdateCheckerTest, ASkippedVersionIsNotOfferedAgainButALaterOneIs)
{
    served = manifest("2.0");
    auto checker = makeChecker();
    check(*checker);
    ASSERT_TRUE(checker->updateAvailable());
    checker->skipVersion();
    EXPECT_FALSE(checker->updateAvailable());
    EXPECT_FALSE(checker->latestVersion());
    EXPECT_EQ(defaults.stringValue(UpdateChecker::skipVersionKey), QStringLiteral("2.0"));

    check(*checker);
    EXPECT_FALSE(checker->updateAvailable());

    served = manifest("2.0.0");  // the skip compares text
    check(*checker);
    EXPECT_TRUE(checker->updateAvailable());
    EXPECT_EQ(checker->latestVersion()->version, "2.0.0");
}

// Dismissing the offer lowers the flag but keeps the version details. A reply naming a skipped
// version must leave those details alone, unlike a reply naming the running version, which clears
// them.
TEST_F(UpdateCheckerTest, APostponedOfferStaysWhileTheSkippedVersionComesBack)
{
    served = manifest("3.0");
    auto checker = makeChecker();
    check(*checker);
    checker->setUpdateAvailable(false);  // the sheet was dismissed with "Later"
    // Written straight to the settings because skipVersion() would also clear the details this
    // test wants to see kept.
    defaults.setValue(UpdateChecker::skipVersionKey, QStringLiteral("3.0"));
    check(*checker);
    EXPECT_FALSE(checker->updateAvailable());
    ASSERT_TRUE(checker->latestVersion());
    EXPECT_EQ(checker->latestVersion()->version, "3.0");
}

// Relies on the running version being below 4.0. The mandatory state overrides a skip stored
// earlier, and skipVersion() has no effect on the offer while that state lasts.
TEST_F(UpdateCheckerTest, AMinimumAboveTheRunningVersionBeatsTheSkipAndCannotBeSkipped)
{
    defaults.setValue(UpdateChecker::skipVersionKey, QStringLiteral("5.0"));
    served = manifest("5.0", "4.0");
    auto checker = makeChecker();
    check(*checker);
    EXPECT_TRUE(checker->updateAvailable());
    EXPECT_TRUE(checker->requiresMandatoryUpdate());
    ASSERT_TRUE(checker->latestVersion());

    checker->skipVersion();
    EXPECT_TRUE(checker->updateAvailable());
    EXPECT_TRUE(checker->latestVersion());

    // A later manifest whose minimum the running version meets leaves the mandatory state.
    served = manifest("6.0", std::string(appVersion));
    check(*checker);
    EXPECT_FALSE(checker->requiresMandatoryUpdate());
    EXPECT_EQ(checker->latestVersion()->version, "6.0");
}

TEST_F(UpdateCheckerTest, AnEmptyMinimumIsIgnored)
{
    // Version 0.0.1 is not newer than the running one, so only a wrongly handled empty minimum
    // could raise an offer or the mandatory state here.
    served = QByteArray(R"({"version": "0.0.1", "build": "1", "releaseNotes": "", "downloadURL": "https://tarnwick.tech/x",)"
                        R"( "releaseDate": "", "minimumVersion": ""})");
    auto checker = makeChecker();
    check(*checker);
    EXPECT_FALSE(checker->requiresMandatoryUpdate());
    EXPECT_FALSE(checker->updateAvailable());
}

// A reply with an error status ends the check silently, while a manifest that cannot be decoded
// logs one line. No failure may record a check time; otherwise the twelve-hour limit would hold
// back the next attempt.
TEST_F(UpdateCheckerTest, FailedChecksChangeNothingAndOnlyTransportAndManifestErrorsAreLogged)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        int failureLines;
    };
    // The 404 row carries a perfectly good manifest, so its status alone must cause the rejection.
    const Case cases[] = {
        {"404", 404, manifest("99.0"), 0},
        {"500", 500, "oops", 0},
        {"no releaseDate", 200,
         R"({"version": "99.0", "build": "7", "releaseNotes": "", "downloadURL": "https://tarnwick.tech/x"})", 1},
        {"version is a number", 200,
         R"({"version": 99, "build": "7", "releaseNotes": "", "downloadURL": "x", "releaseDate": ""})", 1},
        {"not JSON", 200, "<html>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logLines().clear();
        status = c.status;
        served = c.body;
        const std::size_t requestsBefore = server.requests().size();
        auto checker = makeChecker();
        QSignalSpy offerChanges(checker.get(), &UpdateChecker::updateAvailableChanged);
        checker->checkForUpdatesIfNeeded();
        finish(*checker);
        EXPECT_EQ(failureLines(), c.failureLines);
        // The total equals the number of failure lines, so no other message may be logged either.
        EXPECT_EQ(logLines().size(), std::size_t(c.failureLines));
        EXPECT_FALSE(checker->lastChecked());
        EXPECT_FALSE(defaults.contains(UpdateChecker::lastCheckKey));
        EXPECT_TRUE(offerChanges.isEmpty());
        checker->checkForUpdatesIfNeeded();  // not recorded as done: the next trigger fetches again
        finish(*checker);
        EXPECT_EQ(server.requests().size() - requestsBefore, 2u);
    }
}

TEST_F(UpdateCheckerTest, NothingListeningIsLoggedAsAFailure)
{
    // Port 0 lets the system pick a free port. Closing the server again leaves a known port on
    // which nothing listens, so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    UpdateCheckerOptions o = options();
    o.updateURL = QUrl(QStringLiteral("http://127.0.0.1:%1/api/screen-version.json").arg(port));
    UpdateChecker checker(defaults, o);
    check(checker);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines().front().rfind("[UpdateChecker] Failed: ", 0), 0u) << logLines().front();
    EXPECT_FALSE(checker.lastChecked());
}

// The reply never completes, so only the 200 ms transfer time-out can end the check, well inside
// the 30 seconds that check() waits.
TEST_F(UpdateCheckerTest, AHangingServerEndsTheCheckAtTheTransferTimeOut)
{
    LoopbackHttpServer hanging([](const LoopbackHttpServer::Request&) { return Response::stalled(); });
    UpdateCheckerOptions o = options(std::chrono::milliseconds(200));
    o.updateURL = hanging.baseUrl().resolved(QUrl(QStringLiteral("/api/screen-version.json")));
    UpdateChecker checker(defaults, o);
    check(checker);
    EXPECT_EQ(failureLines(), 1);
    EXPECT_FALSE(checker.lastChecked());
}

TEST_F(UpdateCheckerTest, TriggersDuringAFetchMakeNoSecondRequest)
{
    LoopbackHttpServer hanging([](const LoopbackHttpServer::Request&) { return Response::stalled(); });
    UpdateCheckerOptions o = options(std::chrono::milliseconds(300));
    o.updateURL = hanging.baseUrl().resolved(QUrl(QStringLiteral("/api/screen-version.json")));
    UpdateChecker checker(defaults, o);
    QSignalSpy changes(&checker, &UpdateChecker::isCheckingChanged);
    // The three triggers follow one another without the event loop running, so the first fetch
    // cannot have ended before the later ones are made.
    checker.checkForUpdatesIfNeeded();
    ASSERT_TRUE(checker.isChecking());
    checker.checkForUpdatesIfNeeded();
    checker.checkForUpdates();
    finish(checker);
    EXPECT_EQ(changes.size(), 2) << "on, then off once";

    // One deliberate check more: once it has ended, every request sent before it has arrived.
    check(checker);
    // One request for the three triggers together and one for the deliberate check.
    EXPECT_EQ(hanging.requests().size(), 2u);
}

// The link is judged when the download is asked for, not when the manifest is read: even a bad
// link leaves latestVersion() set. The "another host" row begins with an allowed name, so the host
// must match as a whole and not by its beginning.
TEST_F(UpdateCheckerTest, DownloadLinksOpenOnlyOverHttpsOnAnAllowedHostWithoutCredentials)
{
    struct Case {
        const char* name;
        std::string link;
        bool opens;
    };
    const Case cases[] = {
        {"https on an allowed host", "https://downloads.tarnwick.tech/velnor-screen-99.0.tar.gz", true},
        {"host in capitals, as the parser lowers it", "https://Downloads.Tarnwick.TECH/v.tar.gz", true},
        {"http on that host", "http://downloads.tarnwick.tech/velnor-screen-99.0.tar.gz", false},
        {"another host", "https://downloads.tarnwick.tech.example.net/v.tar.gz", false},
        {"user name", "https://someone@downloads.tarnwick.tech/v.tar.gz", false},
        {"password only", "https://:secret@downloads.tarnwick.tech/v.tar.gz", false},
        {"no host", "https:///v.tar.gz", false},
        {"file link", "file:///etc/passwd", false},
        {"unparsable", "https://downloads.tarnwick.tech:99999999/v", false},
        {"spaces in the host", "https://downloads tarnwick tech/v", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        served = manifest("99.0", "", c.link);
        auto checker = makeChecker();
        check(*checker);
        ASSERT_TRUE(checker->latestVersion());
        checker->downloadUpdate();
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened.front().host(), QStringLiteral("downloads.tarnwick.tech"));
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
    EXPECT_EQ(logLines().size(), 0u) << "a refused link is not logged";
}

// With nothing stored the switch is on. Turning it off must signal once and reach the settings,
// where a new checker finds it.
TEST_F(UpdateCheckerTest, TheAutomaticCheckSwitchIsStored)
{
    auto checker = makeChecker();
    EXPECT_TRUE(checker->autoCheckOnStartup());
    QSignalSpy changed(checker.get(), &UpdateChecker::autoCheckOnStartupChanged);
    checker->setAutoCheckOnStartup(false);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(defaults.boolValue(UpdateChecker::autoCheckOnStartupKey), false);
    EXPECT_FALSE(makeChecker()->autoCheckOnStartup());
}

TEST(UpdateCheckerDefaults, PointAtTheMakersSiteOverHttps)
{
    const UpdateCheckerOptions defaults;
    EXPECT_EQ(defaults.updateURL.scheme(), QStringLiteral("https"));
    EXPECT_EQ(defaults.updateURL.path(), QStringLiteral("/api/screen-version.json"));
    // The host that serves the manifest must itself be in the list of allowed download hosts.
    EXPECT_TRUE(defaults.allowedHosts.contains(defaults.updateURL.host()));
    EXPECT_EQ(defaults.allowedHosts.size(), 4);
    EXPECT_EQ(defaults.transferTimeout, std::chrono::seconds(60));
}

} // namespace
