// Captions of generated speech through the editor's road (the bridge) and the local API's
// road (the recogniser on the clip's file): word error rate against the spoken text, the
// words heard in the tone and silence, and the speed in seconds of audio per second. Then
// the same speech repeated to 1, 2 and 10 minutes, heard whole by one recogniser and in
// pieces by one recogniser per core, with the machine's load. First, what loading the
// recognisers costs in time and resident memory, and what freeing them gives back: each
// transcription loads its own and frees them when it ends, so every run below includes that.
// Run: build/bench/bench_captions (needs flite, sox and ffmpeg).

#include "Analysis/LocalWhisper.h"
#include "Ecosystem/VelnorBridge.h"
#include "Platform/Speech/SpeechRecognizer.h"
#include "Support/UsableProcessors.h"
#include "TestSupport/AudioFixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <malloc.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Road = std::function<CaptionsTrack(const std::filesystem::path&)>;

std::string wordsOf(const CaptionsTrack& track)
{
    std::string text;
    for (const Caption& caption : track.captions)
        for (const CaptionWord& word : caption.words.value_or(std::vector<CaptionWord>{}))
            text += (text.empty() ? "" : " ") + word.text;
    return text;
}

void measure(const char* name, const Road& road, const std::filesystem::path& movie, const std::string& reference,
             double audioSeconds, const std::filesystem::path& toneOnly, const std::filesystem::path& silenceOnly)
{
    const auto started = std::chrono::steady_clock::now();
    const std::clock_t cpuStarted = std::clock();
    const CaptionsTrack track = road(movie);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
    const std::string heard = wordsOf(track);
    std::printf("%s\n  heard: %s\n  word error rate: %.1f %%\n"
                "  speed: %.1f s of audio per second (%.1f s in %.2f s; %.1f per second of processor time)\n",
                name, heard.c_str(), 100 * wordErrorRate(reference, heard), audioSeconds / seconds, audioSeconds, seconds,
                audioSeconds / cpuSeconds);
    const CaptionsTrack ofTone = road(toneOnly);
    const CaptionsTrack ofSilence = road(silenceOnly);
    std::printf("  tone only: %zu captions \"%s\"; silence only: %zu captions \"%s\"\n", ofTone.captions.size(),
                wordsOf(ofTone).c_str(), ofSilence.captions.size(), wordsOf(ofSilence).c_str());
}

// The process's resident memory in MB.
double residentMB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// One recogniser per processor the program may use, loaded one after the other as a transcription loads them.
void measureLoading()
{
    using Clock = std::chrono::steady_clock;
    const unsigned cores = static_cast<unsigned>(usableProcessors());
    const double before = residentMB();
    std::vector<std::unique_ptr<SpeechRecognizer>> loaded;
    const auto started = Clock::now();
    double firstSeconds = 0;
    double withOne = before;
    for (unsigned i = 0; i < cores; ++i) {
        auto created = SpeechRecognizer::create(SpeechModel::installed());
        if (!created) {
            std::printf("recognisers: cannot load: %s\n", created.error().detail.c_str());
            return;
        }
        loaded.push_back(std::move(*created));
        if (i == 0) {
            firstSeconds = std::chrono::duration<double>(Clock::now() - started).count();
            withOne = residentMB();
        }
    }
    const double allSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double withAll = residentMB();
    loaded.clear();
    const double afterFreeing = residentMB();
    malloc_trim(0);   // as a transcription does when it ends
    const double afterTrimming = residentMB();
    std::printf("recognisers: the first loads in %.2f s and adds %.0f MB; %u load in %.2f s and add %.0f MB "
                "(%.0f MB each); once freed, %.0f MB of them stay resident, %.0f MB once the allocator gives "
                "its free memory back\n",
                firstSeconds, withOne - before, cores, allSeconds, withAll - before, (withAll - before) / cores,
                afterFreeing - before, afterTrimming - before);
}

std::string loadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// `minutes` of the sentences between silence and tone, over and over.
void measureAtLength(double minutes, const std::filesystem::path& folder)
{
    const std::vector<SoundStretch> once = sentencesBetweenSilenceAndTone();
    std::vector<SoundStretch> stretches;
    const auto repeats = static_cast<int>(std::ceil(minutes * 60 / 17.4));
    for (int i = 0; i < repeats; ++i)
        stretches.insert(stretches.end(), once.begin(), once.end());
    const std::filesystem::path movie = folder / ("speech-" + std::to_string(static_cast<int>(minutes)) + "min.mov");
    const auto spoken = writeSpeechMovie(movie, stretches);
    if (!spoken) {
        std::fprintf(stderr, "could not make the %.0f-minute movie\n", minutes);
        return;
    }
    std::string reference;
    for (const SpokenStretch& stretch : *spoken)
        reference += (reference.empty() ? "" : " ") + stretch.text;
    const double audioSeconds = spoken->back().end + 1.0;

    std::printf("%.0f minutes of speech (%.1f s)\n", minutes, audioSeconds);
    struct Way { const char* name; TranscriptionPieces pieces; };
    const Way ways[] = {{"whole, one recogniser", {1e9, 1}}, {"pieces of <= 30 s, one recogniser per core", {}}};
    for (const Way& way : ways) {
        LocalWhisper whisper(SpeechModel::installed(), way.pieces);
        whisper.transcribe(folder / "silence.mov").waitForFinished();   // the model files in the page cache
        const std::string loadBefore = loadAverage();
        const auto started = std::chrono::steady_clock::now();
        const std::clock_t cpuStarted = std::clock();
        const auto track = whisper.transcribe(movie).result();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
        if (!track) {
            std::printf("  %s: failed: %s\n", way.name, track.error().message().c_str());
            continue;
        }
        std::printf("  %s: word error rate %.1f %%; %.1f x real time (%.2f s; %.1f s of processor time); "
                    "load before %s, after %s\n",
                    way.name, 100 * wordErrorRate(reference, wordsOf(*track)), audioSeconds / seconds, seconds, cpuSeconds,
                    loadBefore.c_str(), loadAverage().c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    using S = SoundStretch;
    const auto spoken = writeSpeechMovie(folder / "speech.mov", sentencesBetweenSilenceAndTone());
    const auto tone = writeSpeechMovie(folder / "tone.mov", {S::tone(8.0)});
    const auto silence = writeSpeechMovie(folder / "silence.mov", {S::silence(8.0)});
    if (!spoken || !tone || !silence) {
        std::fprintf(stderr, "could not make the test movies (flite, sox, ffmpeg)\n");
        return 1;
    }
    std::string reference;
    for (const SpokenStretch& stretch : *spoken)
        reference += (reference.empty() ? "" : " ") + stretch.text;
    const double audioSeconds = spoken->back().end + 1.0;

    // A port nobody listens on: only the device's own recogniser is measured.
    VelnorBridge bridge(VelnorBridge::Options{{}, 1, std::chrono::milliseconds(1000), nullptr});
    const Road editor = [&](const std::filesystem::path& movie) { return QCoro::waitFor(bridge.generateCaptions(movie)); };
    const Road api = [](const std::filesystem::path& movie) {
        return LocalWhisper::shared().transcribe(movie).result().value_or(CaptionsTrack{});
    };
    measureLoading();
    LocalWhisper::shared().transcribe(folder / "silence.mov").waitForFinished();   // the model files in the page cache
    const double residentBefore = residentMB();
    measure("editor (VelnorBridge::generateCaptions)", editor, folder / "speech.mov", reference, audioSeconds,
            folder / "tone.mov", folder / "silence.mov");
    std::printf("  resident memory after the runs: %+.0f MB\n", residentMB() - residentBefore);
    measure("local API (LocalWhisper on the clip's file)", api, folder / "speech.mov", reference, audioSeconds,
            folder / "tone.mov", folder / "silence.mov");
    for (double minutes : {1.0, 2.0, 10.0})
        measureAtLength(minutes, folder);
    return 0;
}
