/*
 * Checks the stream and record controls of the live screen: the elapsed time text, the start and
 * stop buttons, the question asked before stopping, and the status badges. A click only sends a
 * request or opens the question; button texts and badges change when the fake server sends a state
 * event or the test sets the state itself. To show that something was not sent, the tests sync
 * with the server first and then compare request counts. Time comes from a manual clock, so the
 * badge's seconds move only when a test advances it.
 */
#include "UI/Live/LiveScreenFixture.h"

#include "UI/Live/ElapsedTime.h"
#include "UI/Live/LiveControlBar.h"
#include "UI/Live/StatusBadges.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;
using ConnectionState = LiveState::ConnectionState;

const AppClock::Date kStart = ManualClock::kDateOrigin;

TEST(ElapsedTime, WholeSecondsAsMinutesOrHours)
{
    struct Case {
        const char* name;
        AppClock::Date to;
        const char* text;
    };
    // Fractions are cut off, not rounded, so 59.999 s still reads 0:59. The hours part appears
    // from 3600 s on and isn't wrapped into days, as 100 h shows. A start later than the tick
    // counts as zero instead of giving a negative time.
    const Case cases[] = {
        {"0 s", kStart, "0:00"},
        {"59 s", kStart + 59s, "0:59"},
        {"59.999 s", kStart + 59999ms, "0:59"},
        {"61 s", kStart + 61s, "1:01"},
        {"3599 s", kStart + 3599s, "59:59"},
        {"3599.9 s", kStart + 3599900ms, "59:59"},
        {"3600 s", kStart + 3600s, "1:00:00"},
        {"3661 s", kStart + 3661s, "1:01:01"},
        {"100 h", kStart + 100h, "100:00:00"},
        {"the start after the tick", kStart - 300ms, "0:00"},
        {"the start an hour after the tick", kStart - 1h, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatElapsed(kStart, c.to), c.text);
    }
}

// Finds a button by its exact text; the result is null if no text matches or the match is not a
// QPushButton.
QPushButton* dialogButton(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

TEST_F(LiveScreenTest, StartRequestsRepeatAndButtonsFollowOnlyOBS)
{
    FakeObsServer peer;
    ASSERT_TRUE(connectTo(peer));
    QPushButton* stream = view->controlBar()->streamButton();
    QPushButton* record = view->controlBar()->recordButton();
    EXPECT_EQ(stream->text(), "Start Stream");
    EXPECT_EQ(record->text(), "Start Rec");

    // The second click must send its own request: the button neither locks nor changes its text
    // while OBS has not reported a started stream.
    QTest::mouseClick(stream, Qt::LeftButton);
    QTest::mouseClick(stream, Qt::LeftButton);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(syncWith(peer));
    EXPECT_EQ(requestCount(peer, "StartStream"), 2u);
    EXPECT_EQ(requestCount(peer, "StartRecord"), 1u);
    EXPECT_EQ(stream->text(), "Start Stream");

    peer.sendEvent("StreamStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    peer.sendEvent("RecordStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    // Waiting for the recording alone is enough, since its event was sent after the stream's on
    // the same connection.
    ASSERT_TRUE(waitUntil([&] { return state().recordingStatus().isRecording; }));
    EXPECT_EQ(stream->text(), "Stop Stream");
    EXPECT_EQ(record->text(), "Stop Rec");
}

TEST_F(LiveScreenTest, StoppingAsksFirstAndOnlyTheDestructiveButtonStops)
{
    struct Case {
        const char* name;
        const char* event;
        bool stream;   // else the recording
        const char* title;
        const char* message;
        const char* action;
        const char* choice;
        std::size_t stops;
    };
    // The cases share one connection and both outputs stay active throughout, because the test
    // sends no stopped event. That is why the stream can be asked about again after its stop
    // request was sent.
    const Case cases[] = {
        {"stream, cancelled", "StreamStateChanged", true, "Stop streaming?", "This will end the active OBS stream.",
         "Stop Streaming", "Cancel", 0},
        {"stream, stopped", "StreamStateChanged", true, "Stop streaming?", "This will end the active OBS stream.",
         "Stop Streaming", "Stop Streaming", 1},
        {"recording, cancelled", "RecordStateChanged", false, "Stop recording?", "This will stop the active OBS recording.",
         "Stop Recording", "Cancel", 0},
        {"recording, stopped", "RecordStateChanged", false, "Stop recording?", "This will stop the active OBS recording.",
         "Stop Recording", "Stop Recording", 1},
    };
    FakeObsServer peer;
    ASSERT_TRUE(connectTo(peer));
    peer.sendEvent("StreamStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    peer.sendEvent("RecordStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    ASSERT_TRUE(waitUntil([&] { return state().recordingStatus().isRecording && state().streamingStatus().isStreaming; }));
    // Only the first case's box is captured, which is the stream question the picture is named
    // after.
    bool shot = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string request = c.stream ? "StopStream" : "StopRecord";
        // The peer keeps requests from earlier cases, so each case compares with the count at its
        // start and not with zero.
        const std::size_t before = requestCount(peer, request);
        QPushButton* button = c.stream ? view->controlBar()->streamButton() : view->controlBar()->recordButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // The click returns while the box is still open, so the test can go on to inspect it and
        // press its buttons.
        QMessageBox* box = view->confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text().toStdString(), c.title);
        EXPECT_EQ(box->informativeText().toStdString(), c.message);
        ASSERT_NE(dialogButton(*box, QString::fromUtf8(c.action)), nullptr);
        ASSERT_NE(dialogButton(*box, "Cancel"), nullptr);
        EXPECT_EQ(box->buttons().size(), 2);
        if (!shot) {
            screenshot(*box, "live-confirm-stop-stream.png");
            shot = true;
        }
        // Without the sync, a request still on its way would be missed and the count would look
        // unchanged.
        ASSERT_TRUE(syncWith(peer));
        EXPECT_EQ(requestCount(peer, request), before) << "the bar's button sends nothing";

        QTest::mouseClick(dialogButton(*box, QString::fromUtf8(c.choice)), Qt::LeftButton);
        // The screen's pointer to the box must be cleared before the next case, which expects a
        // box of its own.
        ASSERT_TRUE(waitUntil([&] { return view->confirmation() == nullptr; }));
        ASSERT_TRUE(syncWith(peer));
        EXPECT_EQ(requestCount(peer, request), before + c.stops);
    }
    // Nothing changed until OBS says so.
    EXPECT_TRUE(state().streamingStatus().isStreaming);
    EXPECT_EQ(view->controlBar()->streamButton()->text(), "Stop Stream");
}

TEST_F(LiveScreenTest, BadgesShowRecordingAndTheStreamsTimeAndOutliveTheConnection)
{
    FakeObsServer peer;
    ASSERT_TRUE(connectTo(peer));
    EXPECT_FALSE(view->recordingBadge()->isVisible());
    EXPECT_FALSE(view->liveBadge()->isVisible());

    peer.sendEvent("RecordStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    ASSERT_TRUE(waitUntil([&] { return state().recordingStatus().isRecording; }));
    EXPECT_TRUE(view->recordingBadge()->isVisible());
    EXPECT_FALSE(view->liveBadge()->isVisible());

    // The stream as OBS reports it, seen 61 s before the screen's clock.
    peer.sendEvent("StreamStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    ASSERT_TRUE(waitUntil([&] { return state().streamingStatus().isStreaming; }));
    EXPECT_TRUE(view->liveBadge()->isVisible());
    EXPECT_GT(view->liveBadge()->x(), view->recordingBadge()->x());
    // Replaces the start with a known one, so that 61 s on the manual clock must read 1:01.
    state().setStreamingStatus({true, clock.date() - 61s});
    EXPECT_EQ(view->liveBadge()->elapsed(), "1:01");
    // After 999 ms the stream is 61.999 s old but the next tick is not due; the last millisecond
    // completes the second and gives 62 s, or 1:02.
    clock.advance(999ms);
    EXPECT_EQ(view->liveBadge()->elapsed(), "1:01") << "the time moves with the tick only";
    clock.advance(1ms);
    EXPECT_EQ(view->liveBadge()->elapsed(), "1:02");
    EXPECT_EQ(view->timerTick(), clock.date());
    screenshot(*view, "live-rec-and-live.png");

    // A stream may be active with no known start, in which case the badge has no time to show.
    state().setStreamingStatus({true, std::nullopt});
    EXPECT_EQ(view->liveBadge()->elapsed(), "");

    view->connectionButton()->click();   // Disconnect
    // The state is read without waiting, so disconnecting has to take effect within the click
    // itself.
    ASSERT_TRUE(state().connectionState().is<ConnectionState::Disconnected>());
    EXPECT_FALSE(view->controlBar()->isVisible());
    // Losing the connection says nothing about the outputs, so the last reported recording and
    // stream stay on display.
    EXPECT_TRUE(view->recordingBadge()->isVisible());
    EXPECT_TRUE(view->liveBadge()->isVisible());
    EXPECT_EQ(peer.requests("StopStream").size() + peer.requests("StopRecord").size(), 0u);
}

} // namespace
