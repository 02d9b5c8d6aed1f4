/*
 * Records the display of the test's X server through the real capture engine and follows the
 * result into the project. The order is fixed: choose the display, begin, move the countdown's
 * clock, wait for real picture time, stop, then inspect the clip and its files. Undoing at the end
 * takes the clip out again but leaves its movie.
 */
#include "TestSupport/AppFixtures.h"
#include "DisplayChoice.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamAudio.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace std::chrono_literals;

// The root state recording the test X server's display through the engine the application
// uses; only the countdown runs on a clock the test moves.
class RealRecordingTest : public ::testing::Test, protected AppFixture {
protected:
    AppEnvironment realEnvironment()
    {
        // Starts from the fixture's environment and replaces the engine factory alone.
        AppEnvironment environment = AppFixture::environment();
        environment.makeCaptureEngine = [] {
            auto engine = std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
            engine->setSoundFactory(streamAudioFactory());
            return engine;
        };
        return environment;
    }
    AppState state{realEnvironment()};
};

TEST_F(RealRecordingTest, ARecordingOfTheDisplayBecomesAClipThatOneUndoRemoves)
{
    chooseTheDisplay(state, dir.path() / "Recordings", false, true);
    // A fatal assertion inside the helper returns only from the helper, so the test has to ask and
    // stop by itself.
    ASSERT_FALSE(HasFatalFailure());

    // The task is kept while the test moves the clock and waits, as the countdown runs on between
    // those steps.
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    for (int second = 0; second < 3; ++second)
        timers.advance(1s);
    // Also ends on an error, so that the next line can show its message instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>() || state.lastError(); }, 120s));
    ASSERT_EQ(state.lastError(), std::nullopt) << state.lastError()->message;
    // At least a second of picture.
    const QDateTime startedAt = *state.recording().captureEngine()->startedAt();
    // Capture runs in real time, so this waits on the system's clock, not on the test's.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(1); }));
    QCoro::waitFor(state.recording().stopCapture());

    ASSERT_EQ(state.lastError(), std::nullopt) << state.lastError()->message;
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.screen(), AppScreen::editor);
    const std::filesystem::path folder = state.currentBundle()->folder();
    ASSERT_EQ(state.currentBundle()->project().timeline.clips.size(), 1u);
    // A copy, because its paths are still needed after undo has emptied the timeline.
    const Clip clip = state.currentBundle()->project().timeline.clips.front();
    EXPECT_EQ(clip.name, "Recording 1");
    // Below the full second waited for, to leave room for a late first picture.
    EXPECT_GE(clip.sourceOut.seconds, 0.5);
    EXPECT_GT(clip.sourceSize.width, 0);
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / clip.sourceVideoPath));
    ASSERT_TRUE(clip.sourceCursorPath);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / *clip.sourceCursorPath));
    ASSERT_TRUE(clip.sourceEventsPath);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / *clip.sourceEventsPath));
    const auto movie = probeMovie(folder / clip.sourceVideoPath);
    ASSERT_TRUE(movie);
    ASSERT_FALSE(movie->streams.empty());
    EXPECT_EQ(movie->streams[0].width, clip.sourceSize.width);

    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Add Recording");
    state.undoStack().undo();
    EXPECT_TRUE(state.currentBundle()->project().timeline.clips.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / clip.sourceVideoPath)) << "undo leaves the media";
}

} // namespace
