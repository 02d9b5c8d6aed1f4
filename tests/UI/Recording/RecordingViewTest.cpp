/*
 * Drives the recording screen through countdown, recording, stopping and back to idle, and checks
 * what it shows and says. Tests call beginCapture, show the view or the main window, then advance
 * the fixture's timers and send key and mouse events. Results are read from the session's phase,
 * from child widgets found by object name, from the announcer's spoken lines and from the count of
 * stop cues. The session belongs to the state and not to the view, so the loops can show a fresh
 * view per round on one state.
 */
#include "UI/Recording/RecordingFlowFixture.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Recording/RecordingView.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace std::chrono_literals;
using Display = RecordingView::Display;

// The flow fixture is a base class, so it is built before state, which comes from its makeState(),
// and destroyed after it. Views live in the test bodies and so go before the state and announcer
// they were given.
class RecordingViewTest : public ::testing::Test, protected RecordingFlowFixture {
protected:
    RecordingViewTest()
    {
        state->setAvailableSources({displayOne()});
        state->setSelectedSourceID("display-1");
    }
    std::unique_ptr<RecordingView> showView()
    {
        auto view = std::make_unique<RecordingView>(*state, &announcer);
        view->resize(1200, 760);
        view->show();
        view->activateWindow();
        // EXPECT, not ASSERT: an ASSERT macro returns void and cannot stand in a function that
        // returns a view.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }
    bool visible(const RecordingView& view, const char* name) const
    {
        const auto* widget = view.findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisible();
    }
    // One tick of the screen's timer.
    void tick(RecordingView& view)
    {
        // The timer runs in real time, with up to five seconds allowed here. wait() returns after
        // the timeout signal has been fully delivered, so the slots connected directly to it have
        // run.
        QSignalSpy ticked(&view.ticker(), &QTimer::timeout);
        ASSERT_TRUE(ticked.wait(5000));
    }

    std::unique_ptr<AppState> state = makeState();
    RecordingAnnouncer announcer;
};

TEST_F(RecordingViewTest, TheCountdownIsSilentAtThreeThenEveryPhaseChangeIsAnnounced)
{
    // A QCoro task starts running at once, up to its first suspension, so the countdown already
    // stands at 3 when the view is built.
    QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
    auto view = showView();
    EXPECT_EQ(view->display(), Display::countdown);
    EXPECT_EQ(view->findChild<QWidget*>("countdownNumber")->accessibleName(), "Recording starts in 3");
    EXPECT_FALSE(visible(*view, "stopRecording"));
    EXPECT_TRUE(announcer.spoken.isEmpty()) << "the first phase shown is not announced";

    timers.advance(1s);
    EXPECT_EQ(announcer.spoken, QStringList({"Recording starts in 2"}));
    EXPECT_EQ(view->findChild<QWidget*>("countdownNumber")->accessibleName(), "Recording starts in 2");
    timers.advance(1s);
    EXPECT_EQ(announcer.spoken, QStringList({"Recording starts in 2", "Recording starts in 1"}));
    timers.advance(1s);
    // The third second ends the countdown, but the start of the capture finishes later, so the
    // recording phase is waited for.
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Recording>(); }));
    EXPECT_EQ(announcer.spoken.back(), "Recording started");
    EXPECT_EQ(view->display(), Display::indicator);
    EXPECT_TRUE(visible(*view, "stopRecording"));
    EXPECT_FALSE(visible(*view, "cancelCountdown"));

    // The time comes from the root state's clock, read afresh on every tick.
    EXPECT_EQ(view->timecodeText(), "00:00:00.00");
    const Date started = wallNow;
    // 83456 ms is 1 min 23 s 456 ms. The display cuts to hundredths: rounding would give .46, the
    // expected text ends in .45.
    wallNow = started + 83456ms;
    tick(*view);
    EXPECT_EQ(view->timecodeText(), "00:01:23.45");
    EXPECT_EQ(view->findChild<QWidget*>("timecode")->accessibleName(), "Recording time 00:01:23.45");
    wallNow = started - 5s;
    tick(*view);
    EXPECT_EQ(view->timecodeText(), "00:00:00.00") << "a clock set back shows no negative time";

    QTest::mouseClick(view->findChild<QAbstractButton*>("stopRecording"), Qt::LeftButton);
    EXPECT_EQ(stopCues, 1);
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Stopping>());
    EXPECT_EQ(view->display(), Display::finalizing);
    EXPECT_FALSE(visible(*view, "stopRecording")) << "no stop once stopping";
    EXPECT_EQ(announcer.spoken.back(), "Recording stopped, finalizing");
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Idle>(); }));
    EXPECT_EQ(view->display(), Display::finalizing);
    // The finalizing line comes twice: once with Stopping, and once more by the time the phase is
    // Idle, where the view still shows finalizing.
    EXPECT_EQ(announcer.spoken, QStringList({"Recording starts in 2", "Recording starts in 1", "Recording started",
                                             "Recording stopped, finalizing", "Recording stopped, finalizing"}));
    EXPECT_EQ(state->screen(), AppScreen::editor);
    EXPECT_EQ(stopCues, 1);
}

// The recording ends as Stop goes down, by the pointer or by Space on the focused button;
// the release that follows adds nothing.
TEST_F(RecordingViewTest, TheStopButtonEndsTheRecordingAsItGoesDown)
{
    struct Case { const char* name; bool byKey; };
    const Case cases[] = {{"pointer", false}, {"Space", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
        auto view = showView();
        ASSERT_TRUE(countDownToRecording(*state));
        auto* stop = view->findChild<QAbstractButton*>("stopRecording");
        ASSERT_NE(stop, nullptr);
        // Both rounds share one fixture, so the counter is 0 before the first and 1 before the
        // second; the checks compare against this start.
        const int cuesBefore = stopCues;
        if (c.byKey) {
            stop->setFocus();
            QTest::keyPress(stop, Qt::Key_Space);
        } else {
            QTest::mousePress(stop, Qt::LeftButton);
        }
        EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Stopping>()) << "still recording after the press";
        EXPECT_EQ(stopCues, cuesBefore + 1);
        if (c.byKey)
            QTest::keyRelease(stop, Qt::Key_Space);
        else
            QTest::mouseRelease(stop, Qt::LeftButton);
        EXPECT_EQ(stopCues, cuesBefore + 1) << "the release stops nothing more";
        ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Idle>(); }));
        EXPECT_EQ(stopCues, cuesBefore + 1);
        // A finished recording moves to the editor; the screen is put back so that the next round
        // starts from the picker.
        state->setScreen(AppScreen::sourcePicker);
    }
}

TEST_F(RecordingViewTest, EscapeOrTheCancelButtonAtTwoCancelsOnceAndShowsThePicker)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Escape" : "the cancel button");
        QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
        auto view = showView();
        timers.advance(1s);
        ASSERT_EQ(state->recording().phase(), RecordingPhase{RecordingPhase::CountingDown{2}});
        // Created after the advance from 3 to 2, so it counts the cancel's change to Idle and not
        // the countdown's own.
        QSignalSpy phaseChanges(&state->recording(), &RecordingSession::phaseChanged);
        if (byKey)
            QTest::keyClick(view.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(view->findChild<QAbstractButton*>("cancelCountdown"), Qt::LeftButton);
        EXPECT_EQ(phaseChanges.count(), 1);
        EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Idle>());
        EXPECT_EQ(state->screen(), AppScreen::sourcePicker);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        EXPECT_EQ(phaseChanges.count(), 1);
        // Two seconds were left, so three would have run out a countdown that was still going and
        // made a stream.
        timers.advance(3s);
        EXPECT_EQ(plan.streamsMade, 0) << "no capture starts after a cancel";
    }
}

TEST_F(RecordingViewTest, InTheMainWindowEscapeDoesNothingWhileRecordingAndTheStopKeyStopsOnce)
{
    // Set before the window is built, so that onboarding does not take the place of the recording
    // screen.
    defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    MainWindow window(*state, shellClock, [] {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
    ASSERT_EQ(window.contentView().currentScreen()->objectName(), "RecordingView");
    ASSERT_TRUE(countDownToRecording(*state));

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Recording>());

    const Qt::KeyboardModifiers stopKeys = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    QTest::keyClick(&window, Qt::Key_R, stopKeys);
    EXPECT_EQ(stopCues, 1);
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Stopping>());
    // The keys are sent three times: while recording, after the stop has begun, and in the editor.
    // The cue count stays 1 and the timeline holds a single clip.
    QTest::keyClick(&window, Qt::Key_R, stopKeys);
    ASSERT_TRUE(waitUntil([&] { return state->screen() == AppScreen::editor; }));
    QTest::keyClick(&window, Qt::Key_R, stopKeys);
    EXPECT_EQ(stopCues, 1);
    EXPECT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
}

TEST_F(RecordingViewTest, NoTextOrAccessibleNameIsABareKey)
{
    QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
    auto view = showView();
    EXPECT_EQ(bareKeys(*view), QStringList());
    ASSERT_TRUE(countDownToRecording(*state));
    tick(*view);
    EXPECT_EQ(bareKeys(*view), QStringList());
    // waitFor runs an event loop until the stop has finished, so the last look at the view is at
    // its state afterwards.
    QCoro::waitFor(state->recording().stopCapture());
    EXPECT_EQ(bareKeys(*view), QStringList());
    for (const QString& spoken : announcer.spoken)
        EXPECT_FALSE(looksLikeKey(spoken)) << spoken.toStdString();
}

} // namespace
