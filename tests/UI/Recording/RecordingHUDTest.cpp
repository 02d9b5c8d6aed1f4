/*
 * Checks the floating panel that stands in for the main window while a recording runs. Some tests
 * drive the controller directly with show(), hide() and clearScreen(); others begin a real capture
 * flow on fake streams, where the panel comes up after the countdown and goes as the stop begins.
 * Both routes use the same controller, which remembers the window it hid until hide() gives it
 * back, so the main window has to be handed over and visible beforehand. Elapsed time comes from
 * the base fixture's `wallNow` and the countdown from its hand-moved timers, while `stopCues`
 * counts how often a stop was sounded.
 */
#include "UI/Recording/RecordingFlowFixture.h"
#include "UI/Recording/RecordingHUDContent.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Recording/RecordingHUDPanelController.h"
#include "UI/Controls/SymbolTextButton.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace std::chrono_literals;

// One display is offered and selected up front, so a test can begin a capture from `state` without
// going through the picker.
class RecordingHUDTest : public ::testing::Test, protected RecordingFlowFixture {
protected:
    RecordingHUDTest()
    {
        // Has to come before makeState(), which builds the state from environmentValue: this is
        // how a recording reaches the same controller that the tests inspect.
        environmentValue.recordingHUD = &controller;
        state = makeState();
        state->setAvailableSources({displayOne()});
        state->setSelectedSourceID("display-1");
    }
    // Shows `window` as the main window the controller was handed.
    void showActive(QWidget& window, QRect geometry)
    {
        // The controller is told first and the window shown afterwards. The wait matters because
        // later checks expect the window to be active again after hide(), which means little if it
        // never was.
        controller.setMainWindow(&window);
        window.setGeometry(geometry);
        window.show();
        window.activateWindow();
        // A failed assertion here returns from this helper alone; the calling test carries on and
        // may fail again further down.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // No width is passed, so this is the corner of the full 340 wide card. On a screen area 1920
    // wide starting at 0, centring gives x = (1920 - 340) / 2 = 790. A narrower panel starts
    // further right and needs its own width in the call.
    QPoint expectedOrigin() const
    {
        return recordingHUDOrigin(QGuiApplication::primaryScreen()->availableGeometry());
    }

    // Declared before `state` so that it is destroyed after it: the state was built with a pointer
    // to this controller.
    RecordingHUDPanelController controller;
    std::unique_ptr<AppState> state;
};

// The tool window and the stay-on-top window are shown after the main window, so they are visible
// rivals when show() decides what to hide. Taking whichever window is newest or in front would
// fail here.
TEST_F(RecordingHUDTest, ShowStandsInForTheMainWindowAndHideBringsItBackWhereItWas)
{
    QWidget main;
    showActive(main, QRect(130, 90, 700, 500));
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    QWidget above(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    above.show();

    controller.show(*state);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(tool.isVisible()) << "a tool window is never taken for the main window";
    EXPECT_TRUE(above.isVisible()) << "nor a window kept above others";
    EXPECT_EQ(controller.hiddenWindow(), &main);
    QWidget* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Position and size are compared together: the origin from the primary screen's available area
    // and the full card's 340 x 88.
    EXPECT_EQ(panel->geometry(), QRect(expectedOrigin(), QSize(340, 88)));
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // This flag and WA_ShowWithoutActivating cover different moments: the flag refuses focus for
    // the window's whole life, the attribute keeps show() from activating it.
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    controller.hide();
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), QRect(130, 90, 700, 500));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    // The saved window is forgotten once restored, which is what lets the second hide() below do
    // nothing.
    EXPECT_EQ(controller.hiddenWindow(), nullptr);

    controller.hide();   // nothing shown: no effect
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), QRect(130, 90, 700, 500));
}

// Preferences open in front (a window of the application like the main window): the
// panel still stands in for the main window, and hide() brings the main window back.
TEST_F(RecordingHUDTest, WithPreferencesOpenTheMainWindowIsTheOneHiddenAndBroughtBack)
{
    MainWindow main(*state, shellClock, [] {});
    showActive(main, QRect(120, 70, 1200, 760));
    main.showSettings();
    QWidget* preferences = main.settingsWindow();
    ASSERT_NE(preferences, nullptr);
    // Waits until the preferences are really on screen, so that show() has two ordinary visible
    // windows to tell apart.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences));

    controller.show(*state);
    EXPECT_FALSE(main.isVisible()) << "the main window is never recorded behind the panel";
    EXPECT_TRUE(preferences->isVisible());
    EXPECT_EQ(controller.hiddenWindow(), &main);

    controller.hide();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), QRect(120, 70, 1200, 760));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(preferences->isVisible());
}

// Before a recording's first frame the main window leaves the screen; the panel then
// keeps it hidden and the stop brings it back where it was.
TEST_F(RecordingHUDTest, ClearingTheScreenHidesTheMainWindowUntilThePanelGoes)
{
    QWidget main;
    showActive(main, QRect(60, 40, 800, 500));
    // The window is checked before the future is waited for: hiding happens inside the call, and
    // the future reports completion separately.
    QFuture<void> cleared = controller.clearScreen();
    EXPECT_FALSE(main.isVisible());
    cleared.waitForFinished();
    controller.show(*state);
    // The main window was already invisible when show() ran, so the controller must have kept it
    // from clearScreen(); looking for a visible window at this point would find none and hide()
    // would restore nothing.
    EXPECT_EQ(controller.hiddenWindow(), &main);
    EXPECT_FALSE(main.isVisible());
    controller.hide();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), QRect(60, 40, 800, 500));

    // Nothing shown: nothing to clear.
    main.hide();
    // With the window already hidden by its owner, the future comes back finished and nothing is
    // remembered, so a later hide() would not bring up a window that the user had put away.
    EXPECT_TRUE(controller.clearScreen().isFinished());
    EXPECT_EQ(controller.hiddenWindow(), nullptr);
}

// At the second show() the main window is already hidden, so the window saved by the first call
// has to be carried over. The move in between proves that the new panel does not inherit the old
// one's position.
TEST_F(RecordingHUDTest, ASecondShowTakesTheEarlierPanelDownAndKeepsTheSavedWindow)
{
    QWidget main;
    showActive(main, QRect(40, 60, 800, 600));
    controller.show(*state);
    const QPointer<QWidget> first = controller.panel();
    first->move(10, 500);   // as a drag would
    controller.show(*state);
    // No event loop runs between the two show() calls, so the first panel must be deleted within
    // the second one, not left for later. The QPointer turns null at that moment.
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_EQ(controller.panel()->pos(), expectedOrigin()) << "a new panel starts at the top centre";
    EXPECT_EQ(controller.hiddenWindow(), &main);
    controller.hide();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), QRect(40, 60, 800, 600));
}

// The controller knows this window, but it was never shown. It must not be recorded as hidden, or
// hide() would open a window that was closed before.
TEST_F(RecordingHUDTest, WithoutAVisibleWindowThePanelShowsAndHideRestoresNothing)
{
    QWidget closed;
    closed.setGeometry(0, 0, 300, 200);
    controller.setMainWindow(&closed);
    controller.show(*state);
    EXPECT_NE(controller.panel(), nullptr);
    EXPECT_EQ(controller.hiddenWindow(), nullptr);
    controller.hide();
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_FALSE(closed.isVisible());
}

// Nothing here calls show() or hide(): the panel appears when the capture runs and goes when its
// Stop button is clicked.
TEST_F(RecordingHUDTest, ThePanelFollowsTheRecordingAndItsStopButtonStopsOnce)
{
    QWidget main;
    showActive(main, QRect(100, 80, 900, 600));
    QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
    EXPECT_EQ(controller.panel(), nullptr) << "no panel during the countdown";
    ASSERT_TRUE(countDownToRecording(*state));
    RecordingHUDContent* content = controller.content();
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(content->timeText(), "0:00");

    struct Case { std::chrono::milliseconds after; const char* shown; };
    // 754.3 s is 12 x 60 + 34.3 s, shown as 12:34 with the fraction dropped. A wall clock set back
    // by 3 s gives a negative time, held at 0:00. At 3600 s the hours field appears.
    const Case cases[] = {{754'300ms, "12:34"}, {-3s, "0:00"}, {3600'000ms, "1:00:00"}};
    // The capture began with `wallNow` at this value, so each offset is measured from the start
    // and not from the case before it.
    const Date started = wallNow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        wallNow = started + c.after;
        // The spy is made after the clock has moved, so the tick it waits for reads the new time.
        // The ticker is a real QTimer, unlike the countdown's timers, hence the wait.
        QSignalSpy ticked(&content->ticker(), &QTimer::timeout);
        ASSERT_TRUE(ticked.wait(5000));
        EXPECT_EQ(content->timeText(), c.shown);
        EXPECT_EQ(content->findChild<QWidget*>("hudTime")->accessibleName(), QString("Recording time ") + c.shown);
    }
    EXPECT_EQ(bareKeys(*content), QStringList());
    EXPECT_GE(content->findChild<QWidget*>("hudTime")->width(), 110);
    const QRect stop = content->stopButton().geometry();
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge. In a
    // content 340 wide the button would end at 322, leaving the margin of 18.
    EXPECT_EQ(stop.right() + 1, content->width() - 18) << "the stop button sits at the trailing edge";
    EXPECT_EQ(content->stopButton().accessibleName(), "Stop Recording");
    EXPECT_EQ(content->stopButton().text(), "Stop");

    QTest::mouseClick(&content->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stopCues, 1);
    EXPECT_EQ(controller.panel(), nullptr) << "the panel goes as the stop begins";
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), QRect(100, 80, 900, 600));
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Idle>(); }));
    // Counted again once idle, because finishing the capture must not sound a second cue.
    EXPECT_EQ(stopCues, 1);
}

// The recording ends as Stop goes down: the phase has left recording before any release,
// and the release that follows, on the button or dragged off it, adds nothing.
TEST_F(RecordingHUDTest, StopEndsTheRecordingAtThePressWhereverTheReleaseFollows)
{
    QWidget main;
    showActive(main, QRect(100, 80, 900, 600));
    struct Case { const char* name; bool releasedOnTheButton; };
    const Case cases[] = {{"released on the button", true}, {"dragged off the button", false}};
    int recordings = 0;
    // Both cases run on one state, so a second recording after a stop is exercised too, and the
    // counts below are compared with what the earlier pass left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
        ASSERT_TRUE(countDownToRecording(*state));
        ++recordings;
        ASSERT_NE(controller.content(), nullptr);
        // Guarded pointers, since the stop takes the panel and its button down while the test
        // still needs to ask whether they exist.
        const QPointer<SymbolTextButton> stop = &controller.content()->stopButton();
        const QPointer<QWidget> panel = controller.panel();
        const int cuesBefore = stopCues;

        QTest::mousePress(stop, Qt::LeftButton);
        EXPECT_FALSE(state->recording().phase().is<RecordingPhase::Recording>()) << "still recording after the press";
        EXPECT_EQ(stopCues, cuesBefore + 1);
        EXPECT_EQ(controller.panel(), nullptr) << "the panel goes as the stop begins";
        EXPECT_TRUE(main.isVisible());
        // The press is still being delivered through the button when the stop runs. Deleting the
        // panel on the spot would destroy the button inside its own event handler, so it is hidden
        // now and deleted later.
        ASSERT_FALSE(stop.isNull()) << "the button outlives the event that pressed it";
        EXPECT_FALSE(panel->isVisible());

        // The second point lies 60 pixels left of the button at half its height, which is outside
        // its rectangle.
        const QPoint releasedAt = c.releasedOnTheButton ? stop->rect().center() : QPoint(-60, stop->height() / 2);
        QTest::mouseRelease(stop, Qt::LeftButton, {}, releasedAt);
        EXPECT_EQ(stopCues, cuesBefore + 1) << "the release stops nothing more";
        ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Idle>(); }));
        // Delivers pending deleteLater() requests explicitly, so the check below does not depend
        // on whether the wait above happened to process them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(panel.isNull()) << "the panel is deleted once the press's event is done";
        EXPECT_EQ(stopCues, cuesBefore + 1);
        ASSERT_NE(state->currentBundle(), nullptr);
        // Both passes record into the current project, so it holds 1 clip after the first and 2
        // after the second.
        EXPECT_EQ(state->currentBundle()->project().timeline.clips.size(), static_cast<std::size_t>(recordings));
        // Leaves the screen that the finished recording led to, ready for the next pass.
        state->setScreen(AppScreen::sourcePicker);
    }
}

// Where a display's picture cannot leave our windows out, the panel recorded with it is
// only the time and Stop; everywhere else it is the full card.
TEST_F(RecordingHUDTest, ThePanelIsCompactOnlyWhenTheRecordingShowsIt)
{
    struct Case {
        const char* name;
        bool keptOut;
        CaptureSource::Kind kind;
        RecordingHUDContent::Form form;
        const char* screenshot;
    };
    // The form depends on two facts together: compact needs a display as the source and our
    // windows not kept out. The third case has the same `keptOut` as the second, so the source
    // kind alone makes the difference. A null screenshot name means no picture is saved.
    const Case cases[] = {
        {"a display, our windows kept out", true, CaptureSource::Kind::display, RecordingHUDContent::Form::full,
         "recording-panel-full.png"},
        {"a display showing our windows", false, CaptureSource::Kind::display, RecordingHUDContent::Form::compact,
         "recording-panel-compact.png"},
        {"a window, where our windows are never in the picture", false, CaptureSource::Kind::window,
         RecordingHUDContent::Form::full, nullptr},
    };
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting goes into the environment first and the state is then rebuilt from it; the
        // state made in the constructor predates the change.
        environmentValue.keepsOwnWindowsOutOfDisplays = c.keptOut;
        state = makeState();
        const CaptureSource chosen = c.kind == CaptureSource::Kind::display
                                         ? displayOne()
                                         : source("window-7", CaptureSource::Kind::window, "Notes", "Editor");
        // The new state starts without the constructor's source list, so the sources are offered
        // and selected again.
        state->setAvailableSources({chosen});
        state->setSelectedSourceID(chosen.id);

        controller.show(*state);
        RecordingHUDContent* content = controller.content();
        ASSERT_NE(content, nullptr);
        QWidget* panel = controller.panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_EQ(content->form(), c.form);
        const bool compact = c.form == RecordingHUDContent::Form::compact;
        const QSize size = panel->size();
        if (compact) {
            EXPECT_LT(size.width(), 340);
            EXPECT_LT(size.height(), 88);
        } else {
            EXPECT_EQ(size, QSize(340, 88));
        }
        // The origin is worked out from the panel's actual width; using the full card's 340 would
        // put a compact panel left of centre.
        EXPECT_EQ(panel->pos(), recordingHUDOrigin(QGuiApplication::primaryScreen()->availableGeometry(), size.width()))
            << "at the top centre whatever its width";
        // What it shows is whole inside it: the time and Stop always, the hint only in full.
        const auto* time = content->findChild<QWidget*>("hudTime");
        ASSERT_NE(time, nullptr);
        // The cast gives both list entries the same type, without which the loop's list could not
        // be deduced. mapTo() turns each widget's position into the content's coordinates, so the
        // check also holds for widgets nested in a layout.
        for (const QWidget* shown : {time, static_cast<const QWidget*>(&content->stopButton())}) {
            EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
            EXPECT_TRUE(content->rect().contains(QRect(shown->mapTo(content, QPoint(0, 0)), shown->size())))
                << shown->objectName().toStdString() << " cut off";
        }
        // A button narrower than its size hint could still lie inside the card with its label cut
        // short.
        EXPECT_GE(content->stopButton().width(), content->stopButton().sizeHint().width());
        EXPECT_EQ(content->findChild<QWidget*>("hudHint") != nullptr, !compact);
        EXPECT_EQ(bareKeys(*content), QStringList());
        if (c.screenshot) {
            EXPECT_TRUE(panel->grab().save(QString::fromStdString((folder / c.screenshot).string())));
        }
        controller.hide();
        EXPECT_EQ(controller.panel(), nullptr);
    }
}

// Drives the fallback where the panel is moved by the program from mouse events, since no window
// manager takes the drag over.
TEST_F(RecordingHUDTest, WithoutAWindowManagerADragMovesThePanelItself)
{
    controller.show(*state);
    QWidget* panel = controller.panel();
    RecordingHUDContent* content = controller.content();
    const QPoint start = panel->pos();
    // The background left of the hint line, away from the stop button.
    const QPoint grip(8, 80);
    QTest::mousePress(content, Qt::LeftButton, {}, grip);
    // Built by hand to control both positions. A move changes no button, so that argument is
    // NoButton, while the held left button goes in the next one. The global point is the panel's
    // start plus the grip plus (-30, 45), so the panel has to travel 30 left and 45 down.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(-30, 45)), QPointF(start + grip + QPoint(-30, 45)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(content, &move);
    QTest::mouseRelease(content, Qt::LeftButton, {}, grip + QPoint(-30, 45));
    EXPECT_EQ(panel->pos(), start + QPoint(-30, 45));
    EXPECT_EQ(stopCues, 0);
    controller.hide();
}

} // namespace
