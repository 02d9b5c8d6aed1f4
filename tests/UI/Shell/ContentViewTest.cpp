/*
 * Checks which screen the shell's content widget shows and what it lays over that screen: the
 * saved toast, the sheets and the error alert. A test sets the onboarding default and the screen,
 * builds a ContentView on the shared AppState, then changes the state or sends a request and reads
 * the outcome back from the view. Two kinds of time are in play: the toast's hiding follows
 * shellClock, which moves when a test advances it, while the fades run in real time and have to be
 * waited for.
 */
#include "UI/Shell/ShellFixtures.h"

#include "Ecosystem/UpdateChecker.h"
#include "UI/Shell/ContentView.h"
#include "UI/Sheets/HelpView.h"
#include "UI/Live/LiveView.h"
#include "UI/Shell/SavedToast.h"
#include "UI/Shell/UpdateNotificationView.h"

#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// One row of the routing table: the two inputs that decide the route and the object name of the
// screen they must lead to.
struct RouteCase {
    bool onboardingDone;
    AppScreen screen;
    const char* shownView;
};

// While the onboarding is not done the screen makes no difference: welcome, editor and live all
// give OnboardingView. Afterwards editor and exporting share EditorView.
const RouteCase kRoutes[] = {
    {false, AppScreen::welcome, "OnboardingView"},      {false, AppScreen::editor, "OnboardingView"},
    {false, AppScreen::live, "OnboardingView"},         {true, AppScreen::welcome, "WelcomeView"},
    {true, AppScreen::sourcePicker, "SourcePickerView"}, {true, AppScreen::recording, "RecordingView"},
    {true, AppScreen::editor, "EditorView"},            {true, AppScreen::exporting, "EditorView"},
    {true, AppScreen::live, "LiveView"},
};

class ContentViewTest : public ::testing::Test, protected ShellFixture {
protected:
    // Call this before making the view in a test that needs a routed screen; otherwise the
    // onboarding covers whatever screen the state asks for.
    void completeOnboarding() { defaults.setValue(ContentView::hasCompletedOnboardingKey, true); }

    // The alert's buttons as they stand, left to right.
    static QList<QAbstractButton*> buttonRow(QMessageBox& alert)
    {
        // The order in which QMessageBox lists its buttons need not be the order on screen, so
        // they are sorted by position.
        QList<QAbstractButton*> buttons = alert.buttons();
        // Global x is compared, so the alert must already be laid out and its buttons must stand
        // in one row.
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
        return buttons;
    }
    static QStringList buttonTitles(QMessageBox& alert)
    {
        QStringList titles;
        for (QAbstractButton* button : buttonRow(alert))
            titles << button->text();
        return titles;
    }

    // environmentValue belongs to the ShellFixture base, which is constructed before this member.
    AppState state{environmentValue};
    int quitRequests = 0;
};

TEST_F(ContentViewTest, RoutesByTheOnboardingDefaultAndTheScreen)
{
    // Both inputs are set before the view exists, so this covers the route picked at construction,
    // not the reaction to a later change.
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(c.shownView);
        defaults.setValue(ContentView::hasCompletedOnboardingKey, c.onboardingDone);
        state.setScreen(c.screen);
        // The view is destroyed at the end of the pass, so it does not react when the next row
        // changes the screen.
        ContentView view(state, requests, shellClock, [] {});
        ASSERT_NE(view.currentScreen(), nullptr);
        EXPECT_EQ(view.currentScreen()->objectName(), QLatin1String(c.shownView));
    }
}

TEST_F(ContentViewTest, ScreenChangesReplaceTheScreenAtOnceAndExportingKeepsTheEditor)
{
    completeOnboarding();
    ContentView view(state, requests, shellClock, [] {});
    view.resize(1200, 760);
    view.show();
    state.setScreen(AppScreen::editor);
    EXPECT_EQ(view.currentScreen()->objectName(), "EditorView");
    // The pointer is kept because a rebuilt editor would have the same object name and pass a
    // check by name.
    QWidget* editor = view.currentScreen();
    state.setScreen(AppScreen::exporting);
    EXPECT_EQ(view.currentScreen(), editor);   // the same editor, not a new one
    // A null crossFade means that the screen was replaced without an animation.
    EXPECT_EQ(view.crossFade(), nullptr);
    state.setScreen(AppScreen::live);
    EXPECT_EQ(view.currentScreen()->objectName(), "LiveView");
    EXPECT_EQ(view.crossFade(), nullptr);
}

TEST_F(ContentViewTest, TheLiveRouteShowsTheLiveScreenOnTheShellsClockAndItsBackLeavesIt)
{
    using namespace std::chrono_literals;
    completeOnboarding();
    state.setScreen(AppScreen::live);
    ContentView view(state, requests, shellClock, [] {});
    view.resize(1200, 760);
    view.show();
    auto* live = qobject_cast<LiveView*>(view.currentScreen());
    ASSERT_NE(live, nullptr);
    // The tick is read, the shell's clock moves one second, and the tick must have moved by
    // exactly that much. A view reading the system clock would hardly have moved at all.
    const AppClock::Date shown = live->timerTick();
    shellClock.advance(1s);
    EXPECT_EQ(live->timerTick(), shown + 1s);

    auto* back = live->findChild<QToolButton*>(QStringLiteral("back"));
    ASSERT_NE(back, nullptr);
    // The click is handled before mouseClick returns, so the new screen can be checked on the next
    // lines without waiting.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(state.screen(), AppScreen::welcome);
    EXPECT_EQ(view.currentScreen()->objectName(), "WelcomeView");
    EXPECT_EQ(state.liveClient(), nullptr) << "leaving made no client";
}

TEST_F(ContentViewTest, FinishingTheOnboardingCrossFadesToTheRoutedScreen)
{
    // The state already asks for the source picker while the onboarding covers it, so finishing
    // must lead there and not simply to the welcome screen.
    state.setScreen(AppScreen::sourcePicker);
    ContentView view(state, requests, shellClock, [] {});
    view.resize(1200, 760);
    view.show();
    ASSERT_EQ(view.currentScreen()->objectName(), "OnboardingView");
    screenshot(view, "shell-onboarding.png");

    // The button that ends the onboarding is looked up by its object name, "skip".
    auto* done = view.currentScreen()->findChild<QAbstractButton*>(QStringLiteral("skip"));
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(ContentView::hasCompletedOnboardingKey), true);
    EXPECT_EQ(view.currentScreen()->objectName(), "SourcePickerView");
    // The new screen is already current while the fade is still running.
    QVariantAnimation* fade = view.crossFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 250);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::InOutQuad);
    // The spy is attached before the event loop runs again, so the end of the 250 ms fade cannot
    // be missed.
    QSignalSpy finished(fade, &QVariantAnimation::finished);
    ASSERT_TRUE(waitForSignal(finished));
}

TEST_F(ContentViewTest, EachSaveAcknowledgementShowsTheToastAndHidesItOnePointFourSecondsLater)
{
    completeOnboarding();
    ContentView view(state, requests, shellClock, [] {});
    view.resize(1200, 760);
    view.show();
    EXPECT_FALSE(view.isSavedToastShown());

    requests.acknowledgeSave();   // at 0 s
    EXPECT_TRUE(view.isSavedToastShown());
    EXPECT_TRUE(view.savedToast()->isVisible());
    // Top centre, 48 below the window's edge.
    EXPECT_EQ(view.savedToast()->y(), 48);
    // One pixel of slack covers integer rounding: a toast 200 wide at x 500 spans 500 to 699, and
    // QRect gives its centre as 599 where half the window is 600.
    EXPECT_NEAR(view.savedToast()->geometry().center().x(), view.width() / 2, 1);
    QSignalSpy faded(view.savedToast()->findChild<QVariantAnimation*>(), &QVariantAnimation::finished);
    // This wait takes real time but leaves shellClock where it was, so the toast is still at 0 s
    // for the steps below.
    ASSERT_TRUE(waitForSignal(faded));
    screenshot(view, "shell-saved-toast.png");

    shellClock.advance(1000ms);
    requests.acknowledgeSave();   // at 1.0 s: does not lengthen the showing
    // The clock now stands at 1.399 s, one millisecond before the first hide is due. Had the
    // second save restarted the delay, the toast would last until 2.4 s.
    shellClock.advance(399ms);
    EXPECT_TRUE(view.isSavedToastShown());
    shellClock.advance(1ms);   // 1.4 s after the first
    EXPECT_FALSE(view.isSavedToastShown());
    EXPECT_EQ(shellClock.pendingCount(), 1u);   // the second hide is still due, never cancelled
    shellClock.advance(1000ms);                 // 2.4 s: changes nothing
    EXPECT_FALSE(view.isSavedToastShown());
    EXPECT_EQ(shellClock.pendingCount(), 0u);
    QSignalSpy hidden(view.savedToast()->findChild<QVariantAnimation*>(), &QVariantAnimation::finished);
    // isSavedToastShown turns false at once, but the widget may stay visible until its fade out
    // has ended, so its visibility is waited for.
    ASSERT_TRUE(waitUntil([&] { return !view.savedToast()->isVisible(); }));
}

TEST_F(ContentViewTest, RequestsMadeBeforeTheViewWasMadeOpenNothing)
{
    completeOnboarding();
    // These three requests go out with no view listening. They are not kept for later, so the view
    // made below must start with nothing open.
    requests.acknowledgeSave();
    requests.showShortcutsSheet();
    requests.showHelpSheet();
    ContentView view(state, requests, shellClock, [] {});
    view.show();
    EXPECT_FALSE(view.isSavedToastShown());
    EXPECT_EQ(view.shortcutsSheet(), nullptr);
    EXPECT_EQ(view.helpSheet(), nullptr);

    requests.showShortcutsSheet();
    ASSERT_NE(view.shortcutsSheet(), nullptr);
    EXPECT_EQ(view.shortcutsSheet()->objectName(), "ShortcutsSheet");
    EXPECT_TRUE(view.shortcutsSheet()->isVisible());
    requests.showHelpSheet();
    ASSERT_NE(view.helpSheet(), nullptr);
    EXPECT_NE(qobject_cast<HelpView*>(view.helpSheet()), nullptr);

    // Closed by its own control, then asked for again: a sheet again.
    QPointer<QDialog> shortcuts = view.shortcutsSheet();
    // The view forgets the sheet as soon as it is rejected, while the dialog object itself is
    // deleted later.
    shortcuts->reject();
    EXPECT_EQ(view.shortcutsSheet(), nullptr);
    // No event loop is running here to carry out the deferred deletion, so it is forced. The
    // QPointer then turns null, which proves that the closed sheet was not leaked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shortcuts.isNull());
    requests.showShortcutsSheet();
    EXPECT_NE(view.shortcutsSheet(), nullptr);
}

TEST_F(ContentViewTest, AnErrorShowsThreeOfItsActionsAndOkAndRunsOnlyTheChosenOne)
{
    completeOnboarding();
    ContentView view(state, requests, shellClock, [] {});
    view.resize(1200, 760);
    view.show();
    // Collects the index of each action that runs, counted from zero: "Action 2" records 1.
    std::vector<int> ran;
    std::vector<AppError::RecoveryAction> actions;
    // Five actions are offered, two more than the alert has room for, so the cut to three is
    // really tested.
    for (int index = 0; index < 5; ++index)
        actions.push_back({"Action " + std::to_string(index + 1), [&ran, index] { ran.push_back(index); }});
    state.setLastError(AppError::make("Could <b>not</b> export", "The disk is full.", actions));

    QMessageBox* alert = view.errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(buttonTitles(*alert), (QStringList{"Action 1", "Action 2", "Action 3", "OK"}));
    EXPECT_EQ(alert->text(), "Could <b>not</b> export");
    // As plain text the tags appear as typed characters. Read as rich text, the title would show a
    // bold word instead.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->informativeText(), "The disk is full.");
    screenshot(*alert, "shell-error-alert.png");

    // Cleared elsewhere while open: the alert stays with its texts.
    state.setLastError(std::nullopt);
    EXPECT_EQ(view.errorAlert(), alert);
    EXPECT_TRUE(alert->isVisible());
    // The view holds on to the error it presents, so clearing the state's copy does not blank the
    // open alert.
    ASSERT_TRUE(view.presentedError());
    EXPECT_EQ(view.presentedError()->title, "Could <b>not</b> export");

    // Position 1 is the second button from the left, "Action 2".
    QTest::mouseClick(buttonRow(*alert).at(1), Qt::LeftButton);
    // The action may run after the click has returned, so it is waited for. The processEvents call
    // after it lets anything else in the queue run too, and the list must still be exactly {1}.
    ASSERT_TRUE(waitUntil([&] { return !ran.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_FALSE(state.lastError());
    EXPECT_FALSE(view.presentedError());
    EXPECT_EQ(view.errorAlert(), nullptr);

    // The same texts again are a new error, and OK runs nothing.
    state.setLastError(AppError::make("Could <b>not</b> export", "The disk is full.", actions));
    // The alert is fetched again because the earlier one is gone. An error with equal texts must
    // still open a new one.
    alert = view.errorAlert();
    ASSERT_NE(alert, nullptr);
    // The last button from the left is OK; the list of actions run must stay as it was.
    QTest::mouseClick(buttonRow(*alert).back(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_FALSE(state.lastError());

    // Without actions only OK.
    state.setLastError(AppError::make("Plain", "No remedy."));
    ASSERT_NE(view.errorAlert(), nullptr);
    EXPECT_EQ(buttonTitles(*view.errorAlert()), QStringList{"OK"});
}

TEST_F(ContentViewTest, TheUpdateSheetFollowsTheOfferAndItsDismissalWithdrawsIt)
{
    completeOnboarding();
    // This is the one test here whose quit callback counts, so that it can show that dismissing
    // the update does not ask to quit.
    ContentView view(state, requests, shellClock, [this] { ++quitRequests; });
    view.show();
    EXPECT_EQ(view.updateSheet(), nullptr);
    state.updateChecker().setUpdateAvailable(true);
    QPointer<UpdateNotificationView> sheet = view.updateSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 420);

    // Rejecting the sheet works back on its source: the checker's offer is withdrawn and the view
    // lets go of the sheet.
    sheet->reject();
    EXPECT_FALSE(state.updateChecker().updateAvailable());
    EXPECT_EQ(view.updateSheet(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(quitRequests, 0);
}

} // namespace
