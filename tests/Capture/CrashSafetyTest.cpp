#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <cmath>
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
    ASSERT_TRUE(recorder.waitForStarted(60000));
    QByteArray said;
    while (!said.contains("recording") && recorder.state() == QProcess::Running && recorder.waitForReadyRead(60000))
        said += recorder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("recording")) << "the recorder did not start";
    // Killed once two seconds of video are on disk, however long the machine takes to get there.
    const auto limit = std::chrono::steady_clock::now() + 2min;
    while (decodedVideoSeconds(movie).value_or(0) < 2.0 && recorder.state() == QProcess::Running
           && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_EQ(recorder.state(), QProcess::Running) << "the recorder ended on its own";
    ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    ASSERT_TRUE(recorder.waitForFinished(60000));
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
    // Each audio track starts at the movie's start and has no hole as far as it was written
    // (a source that hands over seconds at once may not have reached the file yet).
    ASSERT_FALSE(probedPackets(movie, "a:0").empty());
    for (const char* track : {"a:0", "a:1"}) {
        SCOPED_TRACE(track);
        const std::vector<ProbedPacket> packets = probedPackets(movie, track);
        if (packets.empty())
            continue;
        EXPECT_NEAR(packets.front().seconds, 0, 1.0 / 48000);
        int jumps = 0;
        for (std::size_t i = 1; i < packets.size(); ++i)
            jumps += std::abs(packets[i].seconds - packets[i - 1].seconds - packets[i - 1].duration) > 1.5 / 48000;
        EXPECT_EQ(jumps, 0);
    }
}
