/*
 * Drives the live screen with clicks and key presses and compares its widgets with the connection
 * state behind them. Where a connection is needed, a FakeObsServer plays OBS: a test sets its
 * answers first, points the state's config at it, connects, and waits for the state to arrive
 * before it reads a widget. What the client did is then read back from the peer's own counts and
 * logged messages. The fake clock, the pointer and the display switcher come from the fixture, so
 * ticks and header marks are checked without real time or a real mouse.
 */
#include "UI/Live/LiveScreenFixture.h"

#include "UI/Design/Brand.h"
#include "UI/Live/LiveControlBar.h"
#include "UI/Live/LiveStyle.h"
#include "UI/Controls/RoundedPanel.h"
#include "UI/Live/StatusBadges.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>

#include <fstream>

namespace {

using ConnectionState = LiveState::ConnectionState;
using MainArea = LiveView::MainArea;

// Counts the connection attempts that got as far as Identify, which is op 1 in the OBS WebSocket
// protocol. An attempt the peer did not greet adds nothing, so this can be lower than
// connectionCount().
int identifyCount(const FakeObsServer& peer)
{
    int count = 0;
    for (const nlohmann::json& message : peer.received())
        count += message.at("op") == 1 ? 1 : 0;
    return count;
}

QColor statusDotColor(const LiveView& view) { return part<DotMark>(view, "statusDot")->color(); }

TEST_F(LiveScreenTest, EachConnectionStageShowsItsLabelColorAreaAndButton)
{
    // One stage: how to hold the peer there, then everything the screen must show while it is
    // held.
    struct Case {
        const char* name;
        // Makes the peer stop at the stage, and says when the client has reached it.
        std::function<void(FakeObsServer&)> holdPeer;
        std::function<bool(const FakeObsServer&)> reached;
        // Empty means that no password is needed: pointAt gets its last argument from this.
        std::string password;
        const char* label;
        QColor color;
        MainArea area;
        const char* button;
        bool buttonEnabled;
        // Null where no picture of the stage is taken.
        const char* screenshotName;
    };
    // Exactly one is a fair test because every case has a peer of its own, whose count starts at
    // zero.
    const auto identified = [](const FakeObsServer& peer) { return identifyCount(peer) == 1; };
    // The stages are held by withholding one answer at a time: the greeting, then the reply to
    // Identify, then the scene list. The fourth case withholds nothing, and the last lets the
    // handshake run into a password mismatch.
    const Case cases[] = {
        {"connecting: no greeting", [](FakeObsServer& peer) { peer.sendsHello = false; },
         [](const FakeObsServer& peer) { return peer.connectionCount() == 1; }, {}, "Connecting…", Brand::warning(),
         MainArea::progress, "Connect to OBS", false, "live-connecting.png"},
        {"identifying: no answer to Identify", [](FakeObsServer& peer) { peer.answersIdentify = false; }, identified, {},
         "Authenticating…", Brand::warning(), MainArea::progress, "Connect to OBS", false, nullptr},
        {"loading: no scene list", [](FakeObsServer& peer) { peer.responses.erase("GetSceneList"); },
         [](const FakeObsServer& peer) { return !peer.requests("GetSceneList").empty(); }, {}, "Loading scenes…",
         Brand::warning(), MainArea::progress, "Connect to OBS", false, nullptr},
        {"connected", [](FakeObsServer&) {}, [](const FakeObsServer&) { return true; }, {}, "Connected", Brand::success(),
         MainArea::scenes, "Disconnect", true, nullptr},
        {"failed: wrong password", [](FakeObsServer& peer) { peer.password = "right"; }, identified, "wrong",
         "Disconnected — Authentication failed.", Brand::destructive(), MainArea::error, "Connect to OBS", true,
         "live-failed.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        showView();
        FakeObsServer peer;
        // The peer has to be set up before the click, or the client could run past the stage that
        // is to be held.
        c.holdPeer(peer);
        pointAt(peer, c.password, !c.password.empty());
        view->connectionButton()->click();
        // Both halves are needed. The label can change before the peer has seen anything, and the
        // peer can have received a message before the client's label follows. On a timeout the
        // label it got stuck on is printed.
        ASSERT_TRUE(waitUntil([&] { return c.reached(peer) && state().statusLabel() == c.label; })) << state().statusLabel();

        EXPECT_EQ(part<QLabel>(*view, "status")->text().toStdString(), c.label);
        EXPECT_EQ(statusDotColor(*view), c.color);
        EXPECT_EQ(view->mainArea(), c.area);
        EXPECT_EQ(view->connectionButton()->text().toStdString(), c.button);
        EXPECT_EQ(view->connectionButton()->isEnabled(), c.buttonEnabled);
        // The control bar belongs to the scenes area, so of these cases just "connected" shows it.
        EXPECT_EQ(view->controlBar()->isVisible(), c.area == MainArea::scenes);
        if (c.area == MainArea::error) {
            // The panel gives the bare reason, while the status label puts "Disconnected — " in
            // front of it.
            const auto* reason = part<QLabel>(*view, "errorReason");
            EXPECT_EQ(reason->text(), "Authentication failed.");
            // QFontInfo describes the font that was really matched, not the one asked for, so this
            // also fails if no fixed-pitch font is installed.
            EXPECT_TRUE(QFontInfo(reason->font()).fixedPitch());
            EXPECT_TRUE(reason->isVisible());
            // Not a refusal: the general hint stays in sight.
            EXPECT_EQ(part<QLabel>(*view, "errorHint")->text(),
                      "OBS must be running with WebSocket enabled (Tools → WebSocket Server Settings).");
        }
        if (c.screenshotName)
            screenshot(*view, c.screenshotName);
    }
}

TEST_F(LiveScreenTest, DisconnectedScreenShowsTheHintAndTheDefaultsWarning)
{
    showView();
    EXPECT_EQ(part<QLabel>(*view, "status")->text(), "Disconnected");
    EXPECT_EQ(statusDotColor(*view), whiteAt(0.3));
    EXPECT_EQ(view->mainArea(), MainArea::hint);
    EXPECT_TRUE(view->connectionButton()->isEnabled());
    EXPECT_FALSE(view->controlBar()->isVisible());
    // This is the address used when OBS's settings were not found, which is why the warning below
    // goes with it.
    EXPECT_EQ(part<QLabel>(*view, "address")->text(), "ws://localhost:4455");
    EXPECT_TRUE(part<QLabel>(*view, "configWarning")->isVisible());
    EXPECT_FALSE(part<QWidget>(*view, "displayIndicator")->isVisible());
    // The hint wraps within 460 and keeps all of its lines.
    const auto* detail = part<QLabel>(*view, "hintDetail");
    EXPECT_LE(detail->width(), 460);
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    // Two line spacings prove that the text did wrap; a text on one line would pass both checks
    // above.
    EXPECT_GE(detail->height(), 2 * detail->fontMetrics().lineSpacing());
    screenshot(*view, "live-disconnected.png");
}

// Nothing listens at the address (OBS closed, or its server off): the failure says what to do.
TEST_F(LiveScreenTest, ARefusedConnectionSaysToStartOBSAndKeepsTheHint)
{
    // Port 0 lets the system pick a free port. The number is read while the server still listens,
    // and the end of the block destroys the server, which leaves a port that refuses connections.
    quint16 closedPort = 0;
    {
        QTcpServer taken;   // a free port, closed again before connecting
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
        closedPort = taken.serverPort();
    }
    showView();
    // The numeric address matches the IPv4 loopback that the server above was bound to.
    state().setConfig({"127.0.0.1", closedPort, {}, false});
    view->connectionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().connectionState().is<ConnectionState::Failed>(); }));

    const auto* failed = std::get_if<ConnectionState::Failed>(&state().connectionState().value);
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(failed, nullptr);
    // A refusal comes with its own hint, checked below; a wrong password keeps the general one.
    EXPECT_TRUE(failed->refused);
    EXPECT_EQ(view->mainArea(), MainArea::error);
    EXPECT_EQ(part<QLabel>(*view, "errorReason")->text(), "Connection refused");
    const auto* hint = part<QLabel>(*view, "errorHint");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "OBS is not running, or its WebSocket server is off: start OBS, enable it in "
                            "Tools → WebSocket Server Settings, then Connect");
    EXPECT_TRUE(view->connectionButton()->isEnabled());
    screenshot(*view, "live-refused.png");
}

TEST_F(LiveScreenTest, TheWarningShowsOnlyWhenOBSSettingsCouldNotBeRead)
{
    struct Case {
        const char* name;
        const char* pluginConfig;   // none: no file
        const char* address;
        bool warns;
    };
    // The broken file names port 4460 too, yet the default 4455 is expected: nothing is picked out
    // of a file that does not parse.
    const Case cases[] = {
        {"no file", nullptr, "ws://localhost:4455", true},
        {"not JSON", "{ server_port: 4460", "ws://localhost:4455", true},
        {"readable", R"({"server_port": 4460, "server_password": "p", "auth_required": true})", "ws://localhost:4460", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = ObsConfig::pluginConfigPath(obsConfigFolder);
        // Clears what an earlier case left behind; removing a file that does not exist is no
        // error.
        std::filesystem::remove(file);
        if (c.pluginConfig) {
            std::filesystem::create_directories(file.parent_path());
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the screen opens.
            std::ofstream(file) << c.pluginConfig;
        }
        open();
        showView();
        EXPECT_EQ(part<QLabel>(*view, "address")->text(), c.address);
        EXPECT_EQ(part<QLabel>(*view, "configWarning")->isVisible(), c.warns);
    }
}

TEST_F(LiveScreenTest, ReturnAndEnterConnectOnlyWhileDisconnectedOrFailed)
{
    showView();
    FakeObsServer peer;
    peer.password = "right";

    // Failed twice: each key press is a new attempt.
    pointAt(peer, "wrong", true);
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state().connectionState().is<ConnectionState::Failed>(); }));
    EXPECT_EQ(identifyCount(peer), 1);
    QTest::keyClick(view.get(), Qt::Key_Enter);
    // The state is still Failed from the first attempt when the key is pressed, so waiting for
    // Failed alone would succeed at once. The second Identify shows that a new attempt was made.
    ASSERT_TRUE(waitUntil([&] { return identifyCount(peer) == 2 && state().connectionState().is<ConnectionState::Failed>(); }));

    pointAt(peer, "right", true);
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state().connectionState().is<ConnectionState::Connected>(); }));
    EXPECT_EQ(identifyCount(peer), 3);

    // Connected: Return is not "Disconnect".
    QTest::keyClick(view.get(), Qt::Key_Return);
    // Gives anything the key press set off time to reach the peer before the counts are read.
    ASSERT_TRUE(syncWith(peer));
    // Two failures and one success make three; a reconnect would make it four.
    EXPECT_EQ(peer.connectionCount(), 3);
    EXPECT_TRUE(state().connectionState().is<ConnectionState::Connected>());

    // Connecting to a peer that never greets: Return does nothing more.
    FakeObsServer silent;
    silent.sendsHello = false;
    // While connected the same button disconnects. The state is asserted without waiting, so the
    // change has to happen within the click.
    view->connectionButton()->click();
    ASSERT_TRUE(state().connectionState().is<ConnectionState::Disconnected>());
    pointAt(silent);
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return silent.connectionCount() == 1; }));
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(state().connectionState().is<ConnectionState::Connecting>());
    // Both counts matter: dropping the connection and opening another would leave one open but
    // raise the total to 2.
    EXPECT_EQ(silent.openConnections(), 1);
    EXPECT_EQ(silent.connectionCount(), 1);
}

TEST_F(LiveScreenTest, BackLeavesTheConnectionAndTheStreamRunning)
{
    FakeObsServer peer;
    peer.responses["GetSceneList"] = sceneList({"Intro", "Screen"}, "Intro");
    ASSERT_TRUE(connectTo(peer));
    // The stream must be known to run before Back is clicked, or the check that it still runs
    // would prove nothing.
    peer.sendEvent("StreamStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    ASSERT_TRUE(waitUntil([&] { return state().streamingStatus().isStreaming; }));
    app->setScreen(AppScreen::live);

    part<QToolButton>(*view, "back")->click();
    EXPECT_EQ(app->screen(), AppScreen::welcome);
    view->hide();   // as the main window does when the screen changes

    // A close or a StopStream sent by the steps above would have arrived by now, so the empty logs
    // below mean something.
    ASSERT_TRUE(syncWith(peer));
    EXPECT_TRUE(state().connectionState().is<ConnectionState::Connected>());
    EXPECT_TRUE(state().streamingStatus().isStreaming);
    EXPECT_EQ(peer.openConnections(), 1);
    EXPECT_TRUE(peer.clientCloseCodes().empty());
    EXPECT_TRUE(peer.requests("StopStream").empty());
    // Hidden, the screen ticks no more.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(LiveScreenTest, HidingTheScreenClosesItsSheetAndItsTicksRunOnlyWhileShown)
{
    EXPECT_EQ(clock.pendingCount(), 0u) << "not shown yet";
    showView();
    EXPECT_EQ(clock.pendingCount(), 2u) << "the one- and five-second ticks";
    part<QToolButton>(*view, "settings")->click();
    ASSERT_NE(view->settingsSheet(), nullptr);
    view->hide();
    EXPECT_EQ(clock.pendingCount(), 0u);
    // The ticks stop within hide(), but the sheet may take a few turns of the event loop to go.
    ASSERT_TRUE(waitUntil([this] { return view->settingsSheet() == nullptr; }));
    view->show();
    EXPECT_EQ(view->settingsSheet(), nullptr);
    // Two again, not four: showing the screen once more does not stack a second pair of ticks on
    // the first.
    EXPECT_EQ(clock.pendingCount(), 2u);
}

TEST_F(LiveScreenTest, HeaderMarksFollowTheSwitcher)
{
    struct Case {
        const char* name;
        bool enabled;
        bool locked;
        std::optional<QPoint> pointer;
        bool display;
        bool lock;
        // Expected just when the switcher is on and not locked.
        bool switching;
    };
    // The switcher looks at the pointer when it starts tracking, and remembers the display
    // when it stops.
    const Case cases[] = {
        {"off, pointer on no display", false, false, QPoint(-500, -500), false, false, false},
        {"on, pointer on Left", true, false, QPoint(100, 100), true, false, true},
        {"on, pointer on no display", true, false, QPoint(-500, -500), false, false, true},
        {"on and locked", true, true, QPoint(2000, 100), true, true, false},
        {"off and locked, Left remembered", false, true, QPoint(100, 100), true, true, false},
    };
    showView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointer = c.pointer;
        // The pointer and the lock are set before the switcher. Cases that end "off" are turned on
        // first, because a display is remembered on stopping: in the last case the pointer at
        // (100, 100) leaves Left remembered.
        switcher().setIsLocked(c.locked);
        switcher().setIsEnabled(true);
        switcher().setIsEnabled(c.enabled);
        EXPECT_EQ(part<QWidget>(*view, "displayIndicator")->isVisible(), c.display);
        EXPECT_EQ(part<QLabel>(*view, "lockMark")->isVisible(), c.lock);
        EXPECT_EQ(part<QLabel>(*view, "switchingMark")->isVisible(), c.switching);
        if (c.display) {
            // Collects the texts of all labels inside the indicator, so the check does not depend
            // on which of them holds the name. The name must be the whole text of one label.
            const QStringList texts = [&] {
                QStringList found;
                for (const QLabel* label : part<QWidget>(*view, "displayIndicator")->findChildren<QLabel*>())
                    found << label->text();
                return found;
            }();
            // The dereference relies on every case giving a pointer; (2000, 100) lies on Right.
            EXPECT_TRUE(texts.contains(*c.pointer == QPoint(100, 100) ? "Left" : "Right")) << texts.join(',').toStdString();
        }
    }
}

TEST_F(LiveScreenTest, FooterNamesTheProgramSceneRightAfterNow)
{
    FakeObsServer peer;
    // The name holds an ampersand and tags on purpose: it must appear as typed, not as bold text.
    peer.responses["GetSceneList"] = sceneList({"Intro", "Camera & <b>Desk</b>"}, "Camera & <b>Desk</b>");
    ASSERT_TRUE(connectTo(peer));
    const auto* word = part<QLabel>(*view, "nowWord");
    const auto* scene = part<QLabel>(*view, "nowScene");
    ASSERT_TRUE(word->isVisible());
    EXPECT_EQ(word->text(), "Now:");
    EXPECT_EQ(scene->text(), "Camera & <b>Desk</b>");
    EXPECT_EQ(scene->textFormat(), Qt::PlainText);
    // QRect::right() is the last pixel inside, so one more is the first pixel after it: a word at
    // x 10 and 40 wide has right 49, and the scene starts at 50 with no gap.
    EXPECT_EQ(scene->x(), word->geometry().right() + 1);
    EXPECT_FALSE(part<QLabel>(*view, "nowLock")->isVisible());

    switcher().setIsLocked(true);
    EXPECT_TRUE(part<QLabel>(*view, "nowLock")->isVisible());
    EXPECT_LT(part<QLabel>(*view, "nowLock")->x(), word->x());
}

} // namespace
