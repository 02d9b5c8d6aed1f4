#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

// A recording process killed outright (no chance to finish the file), once its first
// fragment is on disk and once two seconds are, leaves a movie whose every track (video,
// system audio, microphone) decodes up to about a second before the kill.
TEST(CrashSafety, AMovieSurvivesSigkillMidRecording)
{
    struct Case {
        const char* name;
        double killOnceOnDisk;   // seconds of video decoding from the file
        // The sine source hands over 2 s at a time and may hold a new stream back that long:
        // until then its track is silence.
        bool carriesTheMicrophone;
    };
    for (const Case& c : {Case{"first fragment", 0.5, false}, Case{"two seconds", 2.0, true}}) {
        SCOPED_TRACE(c.name);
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
        // However long the machine takes to get there.
        const auto limit = std::chrono::steady_clock::now() + 2min;
        double onDisk = 0;
        while (onDisk < c.killOnceOnDisk && recorder.state() == QProcess::Running
               && std::chrono::steady_clock::now() < limit) {
            onDisk = decodedVideoSeconds(movie).value_or(0);
            std::this_thread::yield();
        }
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
        EXPECT_GE(*seconds, onDisk);
        EXPECT_GT(decodedVideoFrameCount(movie).value_or(0), 0);
        // Each audio track starts at the movie's start, has no hole and reaches to within a
        // second of the kill.
        struct Track {
            const char* name;
            int index;
            const char* stream;
        };
        for (const Track& track : {Track{"system audio", 0, "a:0"}, Track{"microphone", 1, "a:1"}}) {
            SCOPED_TRACE(track.name);
            const std::vector<ProbedPacket> packets = probedPackets(movie, track.stream);
            ASSERT_FALSE(packets.empty());
            EXPECT_NEAR(packets.front().seconds, 0, 1.0 / 48000);
            int jumps = 0;
            for (std::size_t i = 1; i < packets.size(); ++i)
                jumps += std::abs(packets[i].seconds - packets[i - 1].seconds - packets[i - 1].duration) > 1.5 / 48000;
            EXPECT_EQ(jumps, 0);
            const std::vector<float> audio = decodedAudio(movie, track.index);
            const double covered = static_cast<double>(audio.size()) / 48000;
            EXPECT_GE(covered, onDisk - 1.0);
            if (track.index == 1 && c.carriesTheMicrophone) {
                double loudest = 0;
                for (double from = 0; from + 0.25 <= covered; from += 0.25)
                    loudest = std::max(loudest, toneLevel(audio, 48000, 1000, from, from + 0.25));
                EXPECT_GT(loudest, 0.03);
            }
        }
    }
}
