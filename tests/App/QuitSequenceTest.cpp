/*
 * Checks what happens between a request to quit and the end of the process: the pending project is
 * written, a running or starting recording is stopped, and termination is called once. A fake stop
 * takes a set time on a hand-moved clock, which lets the table place the stop before or after the
 * eight-second limit. The bundle's own clock is not moved here, so a throttled save reaches the
 * disk only if the quit sequence writes it.
 */
#include "TestSupport/AppFixtures.h"
#include "TestSupport/ProjectOnDisk.h"
#include "App/QuitSequence.h"

#include "Support/Log.h"

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Filled by the log sink that the fixture installs, and emptied before each case so that line
// counts start from zero.
std::vector<std::string> logLines;

// A stop that takes `duration` on the test's clock, then does what a real stop does last:
// the phase goes back to idle and the recorded clip joins the project through a throttled save.
class FakeStop : public QObject {
    Q_OBJECT
public:
    FakeStop(AppState& state, ManualClock& clock, std::chrono::milliseconds duration)
        : state_(state), clock_(clock), duration_(duration)
    {
    }

    QCoro::Task<void> operator()()
    {
        ++calls;
        done_ = clock_.schedule(duration_, [this] {
            state_.recording().setPhase(RecordingPhase{RecordingPhase::Idle{}});
            state_.currentBundle()->update(
                [](Project& project) { project.timeline.clips.push_back(sampleClip("Recording", 10, 0, 4)); });
            // Emitted last: whoever awaits the stop resumes from this signal and must find the
            // phase idle and the clip added.
            emit finished();
        });
        // The callback runs only when the test moves the clock, so the signal cannot come before
        // this wait has begun.
        co_await qCoro(this, &FakeStop::finished);
    }

    int calls = 0;

signals:
    void finished();

private:
    AppState& state_;
    ManualClock& clock_;
    std::chrono::milliseconds duration_;
    std::unique_ptr<AppClock::Scheduled> done_;
};

// A terminatesAt of 0 means that quitting ends at once and the stop is not called, so stopTakes
// has no effect in that row.
struct QuitCase {
    const char* name;
    RecordingPhase phase;
    std::chrono::milliseconds stopTakes;
    std::chrono::milliseconds terminatesAt;
    std::size_t logLines;
    bool forced;
};

const QuitCase kQuitCases[] = {
    {"idle: at once, nothing stopped", RecordingPhase{RecordingPhase::Idle{}}, 2s, 0ms, 0, false},
    {"recording, a stop of 2 s: when it returns", RecordingPhase{RecordingPhase::Recording{}}, 2s, 2s, 0, false},
    {"counting down: the stop is awaited too", RecordingPhase{RecordingPhase::CountingDown{2}}, 2s, 2s, 0, false},
    {"recording, a stop of 10 s: cut off at 8 s with one line", RecordingPhase{RecordingPhase::Recording{}}, 10s, 8s, 1,
     true},
};

class QuitSequenceTest : public ::testing::Test, protected AppFixture {
protected:
    QuitSequenceTest()
    {
        Project project = sampleProject("Quit");
        project.timeline.clips.push_back(sampleClip("one", 0, 0, 5));
        folder = makeBundle("Quit", project);
        state.openProject(folder);
        // Cleared after the project is open, so lines logged while setting up are not counted.
        logLines.clear();
        Log::setSink([](std::string_view line) { logLines.emplace_back(line); });
    }
    // Takes the sink away so that it does not stay installed after the test.
    ~QuitSequenceTest() override { Log::setSink(nullptr); }

    // Moves the test's clock in steps and lets the woken coroutines run.
    void advanceTo(std::chrono::milliseconds time)
    {
        // Steps of at most 100 ms, with events handled after each, let a coroutine woken by one
        // timer go on before later timers fire. A time already reached does nothing.
        while (elapsed < time) {
            const auto step = std::min<std::chrono::milliseconds>(100ms, time - elapsed);
            timers.advance(step);
            elapsed += step;
            QCoreApplication::processEvents();
        }
    }

    std::filesystem::path folder;
    AppState state{environment()};
    ManualClock timers;
    std::chrono::milliseconds elapsed{0};
    int terminations = 0;
};

TEST_F(QuitSequenceTest, WritesTheProjectStopsTheRecordingAndTerminatesOnce)
{
    for (const QuitCase& c : kQuitCases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        terminations = 0;
        // Restarts the count but not the clock, so advanceTo measures from the start of each case.
        elapsed = 0ms;
        // A change inside the autosave's throttle window: written by nobody yet.
        ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "First"; }));
        ASSERT_TRUE(state.session().edit("Rename", [&](Project& p) { p.name = c.name; }));
        ASSERT_TRUE(state.currentBundle()->isSavePending());
        // The cases share one project, which keeps the clips of earlier stops; the check below
        // therefore counts from here.
        const std::size_t clipsBefore = state.currentBundle()->project().timeline.clips.size();
        state.recording().setPhase(c.phase);

        FakeStop stop(state, timers, c.stopTakes);
        QuitSequence quit(&state, timers, [&stop] { return stop(); }, [this] { ++terminations; });
        quit.request();
        // Checked right after the request, before the clock moves: the save does not wait for the
        // stop.
        EXPECT_EQ(projectOnDisk(folder).name, c.name);

        if (c.terminatesAt > 0ms) {
            advanceTo(c.terminatesAt - 100ms);
            EXPECT_EQ(terminations, 0);
            EXPECT_TRUE(quit.isWaiting());
            quit.request();   // asked again while waiting: still one stop, one termination
        }
        advanceTo(c.terminatesAt);
        ASSERT_TRUE(waitUntil([&] { return terminations > 0; }));
        // What is on disk when the process ends: the clip of a stop that returned in time,
        // not left to the throttle; nothing of a stop that was cut off.
        const bool stopReturned = c.terminatesAt > 0ms && !c.forced;
        EXPECT_EQ(projectOnDisk(folder).timeline.clips.size(), clipsBefore + (stopReturned ? 1 : 0));
        EXPECT_EQ(quit.wasForced(), c.forced);

        // Goes past the ten-second stop while it and the sequence still exist, so a stop that
        // returns after the cut-off is shown not to terminate again.
        advanceTo(20s);
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(stop.calls, c.terminatesAt > 0ms ? 1 : 0);
        ASSERT_EQ(logLines.size(), c.logLines);
        if (c.logLines > 0) {
            EXPECT_EQ(logLines[0], "[QuitSequence] stopCapture exceeded 8s timeout — force-replying");
        }
        state.recording().setPhase(RecordingPhase{RecordingPhase::Idle{}});
    }
}

TEST_F(QuitSequenceTest, WithoutARootStateItTerminatesAtOnceAndOnlyOnce)
{
    QuitSequence quit(nullptr, timers, []() -> QCoro::Task<void> { co_return; }, [this] { ++terminations; });
    quit.request();
    quit.request();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(quit.hasTerminated());
}

TEST_F(QuitSequenceTest, WithoutAProjectItTerminatesAtOnce)
{
    // With no bundle there is nothing to save, and the phase is idle, so nothing is waited for.
    state.setCurrentBundle(nullptr);
    QuitSequence quit(&state, timers, []() -> QCoro::Task<void> { co_return; }, [this] { ++terminations; });
    quit.request();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(quit.wasForced());
}

} // namespace

#include "QuitSequenceTest.moc"
