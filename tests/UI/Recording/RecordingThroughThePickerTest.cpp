#include "Capture/SourceThumbnailCache.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Recording/RecordingHUDContent.h"
#include "UI/Recording/RecordingView.h"
#include "UI/Recording/SourceCard.h"
#include "UI/Recording/SourcePickerView.h"
#include "UI/Recording/DesktopRecordingFixture.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string windowId(WId window) { return std::to_string(window); }
std::string xprop(WId window) { return commandOutput("xprop -id " + windowId(window)).value_or(""); }

std::string focusedWindow() { return commandOutput("xdotool getwindowfocus").value_or("?"); }

// Notes a left-button press on a widget.
class PressWatch final : public QObject {
public:
    PressWatch(QWidget& widget, bool& pressed) : pressed_(pressed) { widget.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            pressed_ = true;
        return false;
    }

private:
    bool& pressed_;
};

class RecordingThroughThePicker : public ::testing::Test, protected DesktopRecordingFixture {
protected:
    static void SetUpTestSuite() { ensureX11Application(); }
};

TEST_F(RecordingThroughThePicker, TheMainWindowGivesWayToTheFloatingPanelAndComesBackWhereItWas)
{
    ASSERT_TRUE(windowManager.isRunning());
    AppState state(environmentValue);
    state.setRecordingsRootDirectory(dir.path() / "Recordings");
    int quitRequests = 0;
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    MainWindow window(state, shellClock, [&quitRequests] { ++quitRequests; });
    hud.setMainWindow(&window);
    const QRect frame(100, 80, 1300, 800);
    window.setGeometry(frame);
    window.show();
    // Activation asked for before the window manager has taken the window in is dropped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A visible tool window of the application is not taken for the main window.
    QWidget tool(nullptr, Qt::Tool);
    tool.setWindowTitle(QStringLiteral("Tool"));
    tool.setGeometry(40, 960, 240, 80);
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));

    state.setScreen(AppScreen::sourcePicker);
    auto* picker = qobject_cast<SourcePickerView*>(window.contentView().currentScreen());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !picker->isLoadingSources() && !picker->cards().empty(); }, 20s));
    SourceCard* display = picker->cards().front();
    ASSERT_EQ(display->source().kind, CaptureSource::Kind::display);
    ASSERT_TRUE(waitUntil([&] { return SourceThumbnailCache::shared().image(display->source().id).has_value(); }, 20s));
    const QImage thumbnail = *SourceThumbnailCache::shared().image(display->source().id);
    EXPECT_EQ(thumbnail.size(), QSize(640, 360)) << "a real picture of the 1920 x 1080 display";
    ShellFixture::screenshot(window, "recording-picker-desktop.png");

    QTest::mouseClick(display, Qt::LeftButton);
    for (const char* input : {"systemAudio", "microphone"})
        QTest::mouseClick(picker->findChild<QAbstractButton*>(QLatin1String(input)), Qt::LeftButton);
    EXPECT_FALSE(state.includesSystemAudio());
    EXPECT_FALSE(state.includesMicrophone());
    QTest::mouseClick(picker->findChild<QAbstractButton*>("startRecording"), Qt::LeftButton);
    ASSERT_EQ(state.screen(), AppScreen::recording);

    // What the main window shows as the stop begins, before the root state moves on.
    std::optional<RecordingView::Display> shownAtStop;
    bool windowBackAtStop = false;
    QObject::connect(
        &state.recording(), &RecordingSession::phaseChanged, &window,
        [&] {
            if (!state.recording().phase().is<RecordingPhase::Stopping>())
                return;
            windowBackAtStop = window.isVisible();
            if (auto* view = qobject_cast<RecordingView*>(window.contentView().currentScreen()))
                shownAtStop = view->display();
        },
        Qt::QueuedConnection);

    // The countdown, shortened: its seconds are the test's.
    for (int second = 0; second < 3; ++second)
        timers.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); }, 20s));
    ASSERT_NE(hud.panel(), nullptr);
    const WId mainId = window.winId();
    const WId panelId = hud.panel()->winId();
    ASSERT_TRUE(waitUntil([&] { return !isViewable(mainId) && isViewable(panelId); }, 10s));
    EXPECT_TRUE(isViewable(tool.winId()));
    EXPECT_EQ(serverGeometry(panelId), QRect(790, 20, 340, 88));
    EXPECT_TRUE(hud.hasStopKeyGrab());

    const std::string properties = xprop(panelId);
    for (const char* expected : {"_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE_ABOVE",
                                 "_NET_WM_DESKTOP(CARDINAL) = 4294967295", "Client accepts input or input focus: False",
                                 // Motif hints: decorations given (flag 0x2), and none of them (third field 0x0).
                                 "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x1, 0x0"})
        EXPECT_NE(properties.find(expected), std::string::npos) << expected << "\n" << properties;
    // A manager without a sticky state (openbox) drops it and keeps the window on every
    // workspace by its desktop alone, which the workspace switch below shows.
    if (commandOutput("xprop -root _NET_SUPPORTED").value_or("").find("_NET_WM_STATE_STICKY") != std::string::npos) {
        EXPECT_NE(properties.find("_NET_WM_STATE_STICKY"), std::string::npos) << properties;
    }
    EXPECT_NE(focusedWindow(), windowId(panelId) + "\n");

    // Above: the manager stacks it over the tool window; on every workspace: it stays on
    // screen on the next workspace, where the tool window does not.
    const std::string stacking = commandOutput("xprop -root _NET_CLIENT_LIST_STACKING").value_or("");
    const auto stackIndex = [&stacking](WId id) { return stacking.find(QString::number(id, 16).toStdString()); };
    ASSERT_NE(stackIndex(panelId), std::string::npos) << stacking;
    EXPECT_GT(stackIndex(panelId), stackIndex(tool.winId())) << stacking;
    ASSERT_TRUE(commandOutput("xdotool set_desktop 1"));
    EXPECT_TRUE(waitUntil([&] { return !isViewable(tool.winId()); }, 10s));
    EXPECT_TRUE(isViewable(panelId));
    ASSERT_TRUE(commandOutput("xdotool set_desktop 0"));
    EXPECT_TRUE(waitUntil([&] { return isViewable(tool.winId()); }, 10s));

    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->grabWindow(panelId).save(
        QString::fromStdString((std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots" / "recording-hud-desktop.png").string())));

    // A drag on the panel's background moves it, and it still never has the focus.
    // The manager takes the drag over once it has the panel's request, some time after the
    // press: the pointer goes on moving until the panel follows it.
    bool pressed = false;
    PressWatch watch(*hud.content(), pressed);
    ASSERT_TRUE(commandOutput("xdotool mousemove 798 100 mousedown 1"));
    ASSERT_TRUE(waitUntil([&] { return pressed; }, 10s));
    bool nudge = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            nudge = !nudge;
            (void)commandOutput(nudge ? "xdotool mousemove 898 300" : "xdotool mousemove 899 301");
            return serverGeometry(panelId).topLeft() == QPoint(nudge ? 890 : 891, nudge ? 220 : 221);
        },
        10s))
        << serverGeometry(panelId).x() << "," << serverGeometry(panelId).y();
    ASSERT_TRUE(commandOutput("xdotool mouseup 1"));
    EXPECT_NE(focusedWindow(), windowId(panelId) + "\n");
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Recording>()) << "a drag is not a click on Stop";

    // The stop key, pressed while another application has the focus.
    ASSERT_TRUE(commandOutput("xdotool key ctrl+alt+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Stopping>() || state.screen() == AppScreen::editor; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return isViewable(mainId); }, 10s));
    EXPECT_EQ(hud.panel(), nullptr);
    EXPECT_EQ(window.geometry(), frame);
    EXPECT_EQ(serverGeometry(mainId), frame);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == windowId(mainId) + "\n"; }, 10s)) << focusedWindow();

    ASSERT_TRUE(waitUntil([&] { return window.contentView().currentPage() == ContentView::Page::editor; }, 30s));
    EXPECT_TRUE(windowBackAtStop);
    EXPECT_EQ(shownAtStop, RecordingView::Display::finalizing);
    ASSERT_NE(state.currentBundle(), nullptr);
    const Project& project = state.currentBundle()->project();
    ASSERT_EQ(project.timeline.clips.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(state.currentBundle()->folder() / project.timeline.clips.front().sourceVideoPath));
    EXPECT_EQ(state.lastError(), std::nullopt);
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(quitting.count(), 0);

    // The next panel is back at the top centre, wherever the last one was dragged.
    hud.show(state);
    ASSERT_NE(hud.panel(), nullptr);
    const WId nextId = hud.panel()->winId();
    ASSERT_TRUE(waitUntil([&] { return isViewable(nextId); }, 10s));
    EXPECT_EQ(serverGeometry(nextId), QRect(790, 20, 340, 88));
    hud.hide();
    ASSERT_TRUE(waitUntil([&] { return isViewable(mainId); }, 10s));
}

} // namespace
