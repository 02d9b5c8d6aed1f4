#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Starts the helper recording into `movie`; true once it says it records.
bool startRecorder(QProcess& recorder, const std::filesystem::path& movie)
{
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(VELNOR_RECORD_HELPER, {QString::fromStdString(movie.string())});
    if (!recorder.waitForStarted(60000))
        return false;
    QByteArray said;
    while (!said.contains("recording") && recorder.state() == QProcess::Running && recorder.waitForReadyRead(60000))
        said += recorder.readAllStandardOutput();
    return said.contains("recording");
}

}   // namespace

// A recording process killed outright (no chance to finish the file), once its first
// fragment is on disk and once two seconds are, leaves a movie whose every track (video,
// system audio, microphone) decodes at least as far as it did just before the kill. The kill
// waits until the sound has followed the video onto the disk to within a second: how late a
// sound server hands its sound over depends on the machine's load, not on the writer.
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
        ASSERT_TRUE(startRecorder(recorder, movie)) << "the recorder did not start";
        // However long the machine takes to get there.
        const auto limit = std::chrono::steady_clock::now() + 2min;
        double onDisk = 0;
        std::vector<double> soundOnDisk(2, 0.0);
        const auto microphoneHeard = [](const std::vector<float>& audio) {
            const double covered = static_cast<double>(audio.size()) / 48000;
            for (double from = 0; from + 0.25 <= covered; from += 0.25) {
                if (toneLevel(audio, 48000, 1000, from, from + 0.25) > 0.03)
                    return true;
            }
            return false;
        };
        const auto readyToKill = [&] {
            onDisk = decodedVideoSeconds(movie).value_or(0);
            if (onDisk < c.killOnceOnDisk)
                return false;
            bool ready = true;
            for (int index = 0; index < 2; ++index) {
                const std::vector<float> audio = decodedAudio(movie, index);
                soundOnDisk[static_cast<std::size_t>(index)] = static_cast<double>(audio.size()) / 48000;
                ready = ready && !audio.empty() && soundOnDisk[static_cast<std::size_t>(index)] >= onDisk - 1.0
                        && (index != 1 || !c.carriesTheMicrophone || microphoneHeard(audio));
            }
            return ready;
        };
        bool ready = false;
        while (recorder.state() == QProcess::Running && std::chrono::steady_clock::now() < limit && !(ready = readyToKill()))
            std::this_thread::yield();
        ASSERT_EQ(recorder.state(), QProcess::Running) << "the recorder ended on its own";
        EXPECT_TRUE(ready) << "in two minutes the sound did not follow the video onto the disk: " << onDisk
                           << " s of video, " << soundOnDisk[0] << " s of system audio, " << soundOnDisk[1]
                           << " s of microphone";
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
        // Each audio track starts at the movie's start, has no hole and keeps all it had on
        // disk before the kill.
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
            EXPECT_GE(covered, soundOnDisk[static_cast<std::size_t>(track.index)]);
            if (track.index == 1 && c.carriesTheMicrophone) {
                EXPECT_TRUE(microphoneHeard(audio));
            }
        }
    }
}

// Recordings killed outright at random moments of their first second each leave a movie
// that opens with its three streams, keeps every byte written before the kill, and whose
// sound tracks reach as far as its picture, less the fragment the kill cut short.
TEST(CrashSafety, AMovieKilledInItsFirstSecondOpensWithWhatWasWritten)
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 999);
    for (int kill = 0; kill < 4; ++kill) {
        const std::chrono::milliseconds after(moment(random));
        SCOPED_TRACE(testing::Message() << "killed " << after.count() << " ms after it said it records");
        TempDir dir;
        const auto movie = dir / "killed.mov";
        QProcess recorder;
        ASSERT_TRUE(startRecorder(recorder, movie)) << "the recorder did not start";
        // Not a wait for anything: the moment of the kill is what the test varies.
        std::this_thread::sleep_for(after);
        std::error_code ignored;
        const std::uintmax_t written = std::filesystem::file_size(movie, ignored);
        ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
        ASSERT_TRUE(recorder.waitForFinished(60000));

        EXPECT_GE(std::filesystem::file_size(movie, ignored), written);
        const auto probed = probeMovie(movie);
        ASSERT_TRUE(probed) << "FFmpeg cannot open the movie";
        ASSERT_EQ(probed->streams.size(), 3u);
        const double picture = decodedVideoSeconds(movie).value_or(0);
        for (int track : {0, 1}) {
            SCOPED_TRACE(track);
            const double sound = static_cast<double>(decodedAudio(movie, track).size()) / 48000;
            EXPECT_GE(sound, picture - 0.3);
        }
    }
}
