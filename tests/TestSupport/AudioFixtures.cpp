/*
 * Makes test sounds and movies with command-line tools, records from the sound server and measures
 * what was heard. Every tool starts in spawn; runTool and toolOutput wait for the exit and report
 * failure by their return value, while recordWhile keeps its recorder running and stops it itself.
 * Longer sound tracks are built piece by piece, measured, joined by sox and, for movies, combined
 * with a picture by ffmpeg, so the returned speech times come from the real lengths.
 */
#include "TestSupport/AudioFixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool writeSpokenWav(const std::string& text, const std::filesystem::path& path)
{
    const std::filesystem::path raw = path.string() + ".flite.wav";
    const bool ok = runTool({"flite", "-voice", "kal16", "-t", text, "-o", raw.string()})
        && runTool({"sox", raw.string(), "-r", "16000", "-c", "1", "-b", "16", path.string()});
    std::filesystem::remove(raw);
    return ok;
}

// Goes through headerless 16-bit samples, which can be read straight into an integer. An empty
// result stands for a failed conversion as well as for a file without samples.
std::vector<float> readSamples16kMono(const std::filesystem::path& wav)
{
    const std::filesystem::path raw = wav.string() + ".raw";
    std::vector<float> samples;
    if (!runTool({"sox", wav.string(), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
                  raw.string()}))
        return samples;
    std::ifstream in(raw, std::ios::binary);
    std::int16_t value = 0;
    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5. A trailing odd byte ends the loop
    // without adding a sample.
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        samples.push_back(value / 32768.0f);
    std::filesystem::remove(raw);
    return samples;
}

namespace {
// Splits at white space only, so case and punctuation stay part of a word and count as differences
// in wordErrorRate.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}
}

// Word edit distance divided by the number of reference words, kept in two rows. "a b c" heard as
// "a x c d" costs one substitution and one insertion, 2 / 3 = 0.67. Many extra words can take the
// rate above 1.
double wordErrorRate(const std::string& reference, const std::string& recognised)
{
    const auto ref = words(reference);
    const auto hyp = words(recognised);
    if (ref.empty())
        return hyp.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> previous(hyp.size() + 1);
    std::vector<std::size_t> current(hyp.size() + 1);
    for (std::size_t j = 0; j <= hyp.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= hyp.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
            // The other two steps are a reference word that was missed, from the row above, and an
            // extra heard word, from the left.
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return static_cast<double>(previous[hyp.size()]) / ref.size();
}

namespace {
// Starts a tool with its standard output going to `outputFd`; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& arguments, int outputFd)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(outputFd >= 0 ? outputFd : devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when the tool could not be started; 127 makes that look like any other
        // failed exit to exitedCleanly.
        _exit(127);
    }
    return pid;
}

// The check for a positive pid also keeps a failed fork's -1 away from waitpid, where it would
// mean any child.
bool exitedCleanly(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool runTool(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && exitedCleanly(spawn(arguments, -1));
}

std::optional<std::string> toolOutput(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (arguments.empty() || pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = spawn(arguments, fds[1]);
    // The parent's copy of the write end must go, or the read loop would never see end of file.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    // Drains the pipe before waiting for the exit; a tool that fills the pipe would otherwise
    // block while the parent waits for it.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (!exitedCleanly(pid))
        return std::nullopt;
    return output;
}

namespace {
std::vector<float> floatsIn(const char* path)
{
    std::vector<float> samples;
    std::ifstream in(path, std::ios::binary);
    float value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        samples.push_back(value);
    return samples;
}

// Wakes a reader when the file is written to. Writes made between two waits stay queued,
// so none is missed.
class FileWrites {
public:
    // Non-blocking, because waitUntil reads until the queue is empty and the last read must return
    // instead of waiting.
    explicit FileWrites(const char* path) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ >= 0)
            inotify_add_watch(fd_, path, IN_MODIFY);
    }
    ~FileWrites()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice.
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    void waitUntil(std::chrono::steady_clock::time_point deadline) const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (fd_ < 0 || left <= 0)
            return;
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000))) > 0) {
            char events[4096];
            while (read(fd_, events, sizeof events) > 0) {
            }
        }
    }

private:
    int fd_;
};
}  // namespace

std::vector<float> recordWhile(const std::string& source, int sampleRate, const std::function<void()>& during,
                               const std::function<bool(const std::vector<float>&)>& heardEnough)
{
    return recordWhile(source, sampleRate, [&](const WaitUntilHeard&) { during(); }, heardEnough);
}

// Starts the recorder, waits for its first samples, runs during, then records on until heardEnough
// accepts the samples or the time is up. The one-minute limit is shared by all the waits, and
// passing it is not reported: the caller gets whatever was recorded. The result is empty if no
// temporary file could be made.
std::vector<float> recordWhile(const std::string& source, int sampleRate,
                               const std::function<void(const WaitUntilHeard&)>& during,
                               const std::function<bool(const std::vector<float>&)>& heardEnough)
{
    char path[] = "/tmp/velnor-record-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    // Watching starts before the recorder does, so its first write is seen.
    const FileWrites writes(path);
    // A small latency: parec otherwise buffers about two seconds and loses them when stopped.
    const pid_t pid = spawn({"parec", "-d", source, "--raw", "--format=float32le", "--channels=1",
                             "--rate=" + std::to_string(sampleRate), "--latency-msec=20"},
                            fd);
    // Only a failing test waits this long.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::vector<float> samples;
    off_t seen = 0;
    const WaitUntilHeard waitUntilHeard = [&](const std::function<bool(const std::vector<float>&)>& heard) {
        if (!samples.empty() && heard(samples))
            return;
        while (std::chrono::steady_clock::now() < limit) {
            struct stat info {};
            // The whole file is read again only after its size has changed. The size is taken
            // before the reading, so data that arrives in between shows up as another change.
            if (fstat(fd, &info) == 0 && info.st_size != seen) {
                seen = info.st_size;
                samples = floatsIn(path);
                if (heard(samples))
                    return;
            } else {
                writes.waitUntil(limit);
            }
        }
    };
    // parec takes a moment before its first samples arrive; the recording runs once they do.
    waitUntilHeard([](const std::vector<float>& so) { return !so.empty(); });
    during(waitUntilHeard);
    waitUntilHeard(heardEnough);
    // kill with -1 would signal every process it may reach, so a failed fork is skipped.
    if (pid > 0) {
        kill(pid, SIGTERM);
        // Waiting for the exit makes sure that the recorder has written its last samples before
        // the file is read for the result.
        waitpid(pid, nullptr, 0);
    }
    close(fd);
    samples = floatsIn(path);
    unlink(path);
    return samples;
}

std::function<bool(const std::vector<float>&)> soundThenQuiet(int sampleRate, float level, double quietSeconds)
{
    return [=](const std::vector<float>& samples) {
        const auto lastLoud = std::find_if(samples.rbegin(), samples.rend(), [&](float v) { return std::abs(v) > level; });
        if (lastLoud == samples.rend())
            return false;
        // The distance from the end is the number of quiet samples after the last loud one. At
        // 48000 Hz and 0.5 seconds, 24000 are needed. Silence with no sound before it has already
        // been turned down above.
        const auto quietAfter = static_cast<double>(std::distance(samples.rbegin(), lastLoud));
        return quietAfter >= quietSeconds * sampleRate;
    };
}

PrivateSink::PrivateSink(const std::string& name) : name_(name)
{
    if (auto output = toolOutput({"pactl", "load-module", "module-null-sink", "sink_name=" + name})) {
        module_ = *output;
        // pactl ends the module's number with a newline, which must not reach the argument of
        // unload-module. If loading failed, module_ stays empty and the destructor does nothing.
        while (!module_.empty() && (module_.back() == '\n' || module_.back() == ' '))
            module_.pop_back();
    }
}

PrivateSink::~PrivateSink()
{
    if (!module_.empty())
        runTool({"pactl", "unload-module", module_});
}

TestMicrophone::TestMicrophone()
{
    chosen_ = runTool({"pactl", "set-default-source", "test_mic"}) && runTool({"pactl", "set-default-sink", "test_mic_sink"});
}

TestMicrophone::~TestMicrophone()
{
    runTool({"pactl", "set-default-sink", "test_out"});
    runTool({"pactl", "set-default-source", "test_sine"});
}

// Start of the first loud sample and end of the last, in seconds, with quiet passages between them
// included. At 1000 Hz with samples 200 to 499 loud, the answer is 0.2 and 0.5; with none loud,
// both are 0.
std::pair<double, double> loudStretch(const std::vector<float>& samples, int sampleRate, float level)
{
    const auto loud = [level](float sample) { return std::abs(sample) > level; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end())
        return {0, 0};
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    return {static_cast<double>(first - samples.begin()) / sampleRate,
            static_cast<double>(samples.rend() - last) / sampleRate};
}

float peak(const std::vector<float>& samples)
{
    float result = 0;
    for (float sample : samples)
        result = std::max(result, std::abs(sample));
    return result;
}

bool writeToneGapTone(const std::filesystem::path& path, double toneSeconds, double gapSeconds)
{
    const std::string tone = path.string() + ".tone.wav";
    const std::string gap = path.string() + ".gap.wav";
    // Rate and channels before "-n", so synth makes exactly that many frames; -D: no
    // dither, so the gap stays all zeros.
    const bool ok = runTool({"sox", "-D", "-r", "44100", "-c", "1", "-n", "-b", "16", tone, "synth",
                             std::to_string(toneSeconds), "sine", "440", "gain", "-6"})
        && runTool({"sox", "-D", "-r", "44100", "-c", "1", "-n", "-b", "16", gap, "trim", "0", std::to_string(gapSeconds)})
        && runTool({"sox", "-D", tone, gap, tone, path.string()});
    std::filesystem::remove(tone);
    std::filesystem::remove(gap);
    return ok;
}

// Every sentence has silence on both sides, and the tones are sound that is not speech.
std::vector<SoundStretch> sentencesBetweenSilenceAndTone()
{
    using S = SoundStretch;
    return {S::silence(1.0), S::speech("please open the file and start recording now", "slt"),
            S::silence(0.8), S::tone(1.5), S::silence(0.8),
            S::speech("the meeting starts at nine tomorrow morning", "kal16"),
            S::silence(1.2), S::speech("hello this is a test of captions", "slt"),
            S::silence(0.8), S::tone(1.0), S::silence(0.8),
            S::speech("we will open the window when it gets warm", "kal16"),
            S::silence(1.0)};
}

namespace {

constexpr int kSpeechMovieRate = 48000;

// `stretches` in order as one mono 16-bit WAV at 48 kHz; where the speech landed and the
// track's length in seconds.
std::optional<std::pair<std::vector<SpokenStretch>, double>> writeSoundTrack(const std::filesystem::path& track,
                                                                             const std::vector<SoundStretch>& stretches)
{
    const std::string rate = std::to_string(kSpeechMovieRate);
    std::vector<std::string> concatenation{"sox", "-D"};
    std::vector<std::filesystem::path> parts;
    std::vector<SpokenStretch> spoken;
    double at = 0;
    bool ok = true;
    for (std::size_t i = 0; ok && i < stretches.size(); ++i) {
        const SoundStretch& stretch = stretches[i];
        const std::filesystem::path part = track.string() + "." + std::to_string(i) + ".wav";
        // Listed before the tool runs, so that a part left by a failure is removed too.
        parts.push_back(part);
        // Rate and channels before "-n", so synth and trim make exactly that many frames.
        const std::vector<std::string> blank{"sox", "-D", "-r", rate, "-c", "1", "-n", "-b", "16", part.string()};
        switch (stretch.kind) {
        case SoundStretch::Kind::speech: {
            const std::filesystem::path raw = part.string() + ".flite.wav";
            // The silence at both ends of the speech is cut: sox trims the start, reverses the
            // sound, trims again and reverses back. The times in spoken then begin and end with
            // audible sound.
            ok = runTool({"flite", "-voice", stretch.voice, "-t", stretch.text, "-o", raw.string()})
                && runTool({"sox", "-D", raw.string(), "-r", rate, "-c", "1", "-b", "16", part.string(), "silence", "1",
                            "0.01", "0.5%", "reverse", "silence", "1", "0.01", "0.5%", "reverse"});
            std::filesystem::remove(raw);
            break;
        }
        case SoundStretch::Kind::tone: {
            std::vector<std::string> tone = blank;
            tone.insert(tone.end(), {"synth", std::to_string(stretch.seconds), "sine", "1000", "gain", "-6"});
            ok = runTool(tone);
            break;
        }
        case SoundStretch::Kind::silence: {
            std::vector<std::string> silence = blank;
            silence.insert(silence.end(), {"trim", "0", std::to_string(stretch.seconds)});
            ok = runTool(silence);
            break;
        }
        }
        // Asks for the real number of frames, since the length of synthesised speech is not known
        // beforehand. 72000 frames at 48000 Hz are 1.5 seconds.
        const std::optional<std::string> frames = ok ? toolOutput({"soxi", "-s", part.string()}) : std::nullopt;
        ok = frames.has_value();
        if (!ok)
            break;
        const double seconds = static_cast<double>(std::stoll(*frames)) / kSpeechMovieRate;
        // Here at is still the start of this part. After 1 second of silence, speech of 2.5
        // seconds is noted as 1.0 to 3.5.
        if (stretch.kind == SoundStretch::Kind::speech)
            spoken.push_back({stretch.text, at, at + seconds});
        at += seconds;
        concatenation.push_back(part.string());
    }
    concatenation.push_back(track.string());
    ok = ok && runTool(concatenation);
    for (const std::filesystem::path& part : parts)
        std::filesystem::remove(part);
    if (!ok)
        return std::nullopt;
    return std::pair{std::move(spoken), at};
}

}  // namespace

std::optional<std::vector<SpokenStretch>> writeSpeechMovie(const std::filesystem::path& path,
                                                           const std::vector<SoundStretch>& stretches)
{
    const std::filesystem::path track = path.string() + ".track.wav";
    auto written = writeSoundTrack(track, stretches);
    // The picture is generated for the sound's length, and the && keeps written from being read
    // when there is no track. The mono track becomes stereo through -ac 2.
    const bool ok = written
        && runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=64x48:rate=30:duration=" + std::to_string(written->second), "-i", track.string(),
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar",
                    std::to_string(kSpeechMovieRate), "-ac", "2", path.string()});
    std::filesystem::remove(track);
    if (!ok)
        return std::nullopt;
    return std::move(written->first);
}

std::optional<RecordedVoices> writeRecordingMovie(const std::filesystem::path& path,
                                                  const std::vector<SoundStretch>& systemAudio,
                                                  const std::vector<SoundStretch>& microphone)
{
    const std::filesystem::path systemTrack = path.string() + ".system.wav";
    const std::filesystem::path microphoneTrack = path.string() + ".microphone.wav";
    auto system = writeSoundTrack(systemTrack, systemAudio);
    auto voice = writeSoundTrack(microphoneTrack, microphone);
    // The picture lasts as long as the longer track. The maps put the video first, then the system
    // audio, then the microphone, and the two handler names go to the audio streams in that order.
    const bool ok = system && voice
        && runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=64x48:rate=30:duration=" + std::to_string(std::max(system->second, voice->second)),
                    "-i", systemTrack.string(), "-i", microphoneTrack.string(), "-map", "0", "-map", "1", "-map", "2",
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar",
                    std::to_string(kSpeechMovieRate), "-metadata:s:a:0", "handler_name=System Audio",
                    "-metadata:s:a:1", "handler_name=Microphone", path.string()});
    std::filesystem::remove(systemTrack);
    std::filesystem::remove(microphoneTrack);
    if (!ok)
        return std::nullopt;
    return RecordedVoices{std::move(system->first), std::move(voice->first)};
}
