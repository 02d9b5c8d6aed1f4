// Captions of generated speech through the editor's road (the bridge) and the local API's
// road (the recogniser on the clip's file): word error rate against the spoken text, the
// words heard in the tone and silence, and the speed in seconds of audio per second.
// Run: build/bench/bench_captions (needs flite, sox and ffmpeg).

#include "Analysis/LocalWhisper.h"
#include "Ecosystem/VelnorBridge.h"
#include "TestSupport/AudioFixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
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
    LocalWhisper::shared().transcribe(folder / "silence.mov").waitForFinished();   // loads the model
    measure("editor (VelnorBridge::generateCaptions)", editor, folder / "speech.mov", reference, audioSeconds,
            folder / "tone.mov", folder / "silence.mov");
    measure("local API (LocalWhisper on the clip's file)", api, folder / "speech.mov", reference, audioSeconds,
            folder / "tone.mov", folder / "silence.mov");
    return 0;
}
