#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

// A recording process killed outright (no chance to finish the file) leaves a movie that
// decodes up to about its last second.
TEST(CrashSafety, AMovieSurvivesSigkillMidRecording)
{
    TempDir dir;
    const auto movie = dir / "killed.mov";
    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(VELNOR_RECORD_HELPER, {QString::fromStdString(movie.string())});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QByteArray said;
    while (!said.contains("recording") && recorder.state() == QProcess::Running && recorder.waitForReadyRead(10000))
        said += recorder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("recording")) << "the recorder did not start";
    std::this_thread::sleep_for(3s);
    ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    ASSERT_TRUE(recorder.waitForFinished(5000));
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);

    const auto probed = probeMovie(movie);
    ASSERT_TRUE(probed) << "FFmpeg cannot open the movie";
    ASSERT_EQ(probed->streams.size(), 3u);
    EXPECT_EQ(probed->streams[0].codecName, "h264");
    const auto seconds = decodedVideoSeconds(movie);
    ASSERT_TRUE(seconds);
    EXPECT_GE(*seconds, 1.0);
    EXPECT_GT(decodedVideoFrameCount(movie).value_or(0), 0);
    EXPECT_FALSE(decodedAudio(movie, 0).empty());
}
