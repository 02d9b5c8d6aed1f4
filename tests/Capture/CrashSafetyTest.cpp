#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <string>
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

// Where the file's first `count` whole fragments end (a fragment's header and all of its
// media), or nullopt while it holds fewer. Walks the top-level boxes; 0 gives the end of the
// movie's header, once that is written.
std::optional<std::size_t> endOfWholeFragments(const std::string& file, int count)
{
    const auto bigEndian = [&](std::size_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::size_t at = 0;
    std::optional<std::size_t> headerEnd;
    int whole = 0;
    bool inFragment = false;
    while (at + 8 <= file.size()) {
        std::uint64_t size = bigEndian(at, 4);
        std::size_t headerBytes = 8;
        if (size == 1) {
            if (at + 16 > file.size())
                break;
            size = bigEndian(at + 8, 8);
            headerBytes = 16;
        }
        if (size < headerBytes || size > file.size() - at)
            break;   // a box still being written, or one that runs to the end of the file
        const std::string type = file.substr(at + 4, 4);
        at += static_cast<std::size_t>(size);
        if (type == "moov")
            headerEnd = at;
        else if (type == "moof")
            inFragment = true;
        else if (type == "mdat" && inFragment) {
            inFragment = false;
            if (++whole == count)
                return at;
        }
    }
    if (count == 0)
        return headerEnd;
    return std::nullopt;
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

// A recording killed outright in its first second, once its file holds a given number of
// whole fragments, leaves a movie that opens with its three streams, starts with every byte
// those fragments took, plays each of its tracks at least as far as they did, and whose sound
// tracks reach as far as its picture, less the fragment the kill cut short. The moment of the
// kill is the file's own progress, so each case kills at the same point of the take every run.
TEST(CrashSafety, AMovieKilledInItsFirstSecondOpensWithWhatWasWritten)
{
    struct Case {
        const char* name;
        int wholeFragments;   // on disk before the kill; 0: as soon as it says it records
    };
    for (const Case& c : {Case{"as it says it records", 0}, Case{"after its first fragment", 1},
                          Case{"after two fragments", 2}, Case{"after three fragments", 3}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto movie = dir / "killed.mov";
        QProcess recorder;
        ASSERT_TRUE(startRecorder(recorder, movie)) << "the recorder did not start";
        // However long the machine takes to get there.
        const auto limit = std::chrono::steady_clock::now() + 2min;
        std::string written;
        std::optional<std::size_t> end;
        while (recorder.state() == QProcess::Running && std::chrono::steady_clock::now() < limit
               && !(end = endOfWholeFragments(written = readTextFile(movie), c.wholeFragments)))
            std::this_thread::yield();
        ASSERT_EQ(recorder.state(), QProcess::Running) << "the recorder ended on its own";
        ASSERT_TRUE(end) << "in two minutes the file did not hold " << c.wholeFragments << " whole fragments";
        ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
        ASSERT_TRUE(recorder.waitForFinished(60000));
        EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);

        // What the file held before the kill, up to its last whole fragment, as a movie of its own.
        const auto before = dir / "before.mov";
        writeTextFile(before, std::string_view(written).substr(0, *end));
        const std::string after = readTextFile(movie);
        ASSERT_GE(after.size(), *end);
        EXPECT_TRUE(std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(*end), after.begin()))
            << "the kill changed what had been written";

        const auto probed = probeMovie(movie);
        ASSERT_TRUE(probed) << "FFmpeg cannot open the movie";
        ASSERT_EQ(probed->streams.size(), 3u);
        const double picture = decodedVideoSeconds(movie).value_or(0);
        const double pictureBefore = decodedVideoSeconds(before).value_or(0);
        EXPECT_GE(picture, pictureBefore);
        if (c.wholeFragments > 0) {
            EXPECT_GT(decodedVideoFrameCount(movie).value_or(0), 0);
        }
        for (int track : {0, 1}) {
            SCOPED_TRACE(track);
            const double sound = static_cast<double>(decodedAudio(movie, track).size()) / 48000;
            EXPECT_GE(sound, static_cast<double>(decodedAudio(before, track).size()) / 48000);
            // Against the fragments that were whole when the kill was ordered: a busy machine
            // may write more picture than sound between that moment and the kill itself.
            EXPECT_GE(sound, pictureBefore - 0.3);
        }
    }
}
