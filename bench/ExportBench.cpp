// Exports a recording with one preset through our exporter, the way the export queue runs
// a job: one clip with a plain look, no audio; or, with a mode first, with a speed ramp at
// twice the speed over the whole recording, with the default audio settings mixed in
// (web1080, MP4) or as the gif preset's GIF.
//   bench_export <recording> <output.mp4>
//   bench_export ramp <recording> <output.mp4>
//   bench_export mix <recording> <output.mp4>
//   bench_export gif <recording> <output.gif>        (a 16:9 project: 800x450 at 25 fps)
//   bench_export gifframes <frames> <output.gif>     (the GIF writer alone, timed without the
//                                                     reading: every frame of a movie of the GIF's
//                                                     size, at the gif preset's rate)
//   bench_export layers <recording> <output.mp4>     (every look layer on, see EveryLayerClip.h)
//   bench_export typical <recording> <output.mp4>    (the typical look, the default audio mix,
//                                                     cursor and input events at 120 Hz: see
//                                                     TypicalLookClip.h)
//   bench_export pointer <recording> <output.mp4>    (the same with the pointer drawn, its click
//                                                     rings on)
//   bench_export split <recording> <output.mp4>      (the same cut in two clips: the multi-clip
//                                                     export, its segments joined, the timeline's sound)
// With --bit-rate B before the recording, an MP4 is written at B bits a second instead of
// the preset's rate (1920x1080 at 60 fps): at several hundred Mbit/s, a copy that keeps the
// frames as composed, film grain and all, for an encoder to be timed on them alone.
// Prints the process's memory before the export and its peak during it, and the difference:
// what the export adds to the application; then the export's own wall and processor time,
// without the program's start and end, which an export in the running application does not
// pay. Last, what the movie writer says of its encoder: how long it waited for frames.
#include "EveryLayerClip.h"
#include "TypicalLookClip.h"

#include "Document/AudioConfig.h"
#include "Document/Clip.h"
#include "Export/Exporter.h"
#include "Platform/Media/GifWriter.h"
#include "Platform/Media/MediaReader.h"
#include "Support/LargeBlocks.h"
#include "Support/Log.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

namespace {

// The movie writer's line on how long its encoder waited, kept for the end; anything else
// logged goes to stderr as usual.
std::string encoderLine;
void keepEncoderLine(std::string_view line)
{
    if (line.find("the encoder waited") != std::string_view::npos)
        encoderLine = line;
    else
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// User and system time of every thread of the process so far.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The peak from here on: the kernel resets VmHWM to the present size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double recordingSeconds(const std::filesystem::path& recording)
{
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(recording);
    if (!reader || !(*reader)->duration())
        return 0;
    return (*reader)->duration()->seconds();
}

// This thread's processor time so far.
double threadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Every frame of `frames` through the GIF writer; the times are the writer's alone (its
// calls run on this thread), without reading the frames.
int writeGifOfFrames(const std::filesystem::path& frames, const std::filesystem::path& output)
{
    Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(frames);
    if (!reader || !(*reader)->videoTrack()) {
        std::fprintf(stderr, "cannot read %s\n", frames.c_str());
        return 1;
    }
    const QSize size = (*reader)->videoTrack()->uprightSize();
    double wall = 0;
    double cpu = 0;
    const auto timed = [&](auto&& call) {
        const auto started = std::chrono::steady_clock::now();
        const double cpuBefore = threadProcessorSeconds();
        auto result = call();
        cpu += threadProcessorSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    };
    Result<std::unique_ptr<GifWriter>, MediaError> gif = timed([&] {
        return GifWriter::create(output, size, static_cast<int>(ExportConfiguration::Preset::gif().frameRate()));
    });
    if (!gif) {
        std::fprintf(stderr, "%s\n", gif.error().description().c_str());
        return 1;
    }
    int written = 0;
    for (;;) {
        auto frame = (*reader)->readVideoFrame();
        if (!frame || !*frame)
            break;
        if (auto added = timed([&] { return (*gif)->addFrame((*frame)->image); }); !added) {
            std::fprintf(stderr, "%s\n", added.error().description().c_str());
            return 1;
        }
        ++written;
    }
    if (auto finished = timed([&] { return (*gif)->finish(); }); !finished) {
        std::fprintf(stderr, "%s\n", finished.error().description().c_str());
        return 1;
    }
    std::printf("export: %.2f s wall, %.2f s CPU, %d frames, %d palettes\n", wall, cpu, written, (*gif)->palettesMade());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    returnLargeBlocksToTheSystem();   // as the application does
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::int64_t bitRate = 0;
    if (const auto flag = std::find(arguments.begin(), arguments.end(), "--bit-rate");
        flag != arguments.end() && flag + 1 != arguments.end()) {
        bitRate = std::atoll((flag + 1)->c_str());
        arguments.erase(flag, flag + 2);
    }
    const std::string mode = arguments.size() == 3 ? arguments[0] : "plain";
    const bool known =
        mode == "plain" || mode == "ramp" || mode == "mix" || mode == "gif" || mode == "layers" || mode == "typical"
                       || mode == "pointer" || mode == "split" || mode == "gifframes";
    if ((arguments.size() != 2 && arguments.size() != 3) || !known || bitRate < 0 || (bitRate > 0 && mode == "gif")) {
        std::fprintf(stderr,
                     "usage: %s [ramp|mix|gif|gifframes|layers|typical|pointer|split] [--bit-rate B] <recording> <output>\n",
                     argv[0]);
        return 2;
    }
    const char* recordingArgument = arguments[arguments.size() - 2].c_str();
    const char* outputArgument = arguments.back().c_str();
    if (mode == "gifframes")
        return writeGifOfFrames(recordingArgument, outputArgument);
    QGuiApplication app(argc, argv);   // the compositor draws text and sprites with Qt Gui
    const std::filesystem::path recording = std::filesystem::absolute(recordingArgument);
    const std::filesystem::path bundle = std::filesystem::path(outputArgument).parent_path() / "bench.velnor";
    std::filesystem::create_directories(bundle / "media");
    std::filesystem::remove(bundle / "media" / "rec.mov");
    std::filesystem::create_symlink(recording, bundle / "media" / "rec.mov");

    Clip clip;
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{1e9};
    clip.sourceSize = Size{1920, 1080};
    clip.audio = AudioConfig::standard();
    if (mode == "ramp")
        clip.speedRamp = KeyframeTrack<double>(std::vector<Keyframe<double>>{{ProjectTime{0}, 2.0, {}}, {ProjectTime{1e9}, 2.0, {}}});
    const double seconds = recordingSeconds(recording);
    // Over the whole recording, so that every minute of a long export draws the same layers.
    if (mode == "layers")
        addEveryLayer(clip, bundle, seconds);
    if (mode == "typical" || mode == "pointer" || mode == "split")
        addTypicalLook(clip, bundle, seconds);
    if (mode == "pointer")
        clip.cursor = CursorStyle::standard();
    ExportSource source{bundle, Project{}};
    source.project.canvasSize = Size{1920, 1080};
    source.project.timeline.clips = {clip};
    if (mode == "split") {
        Clip first = clip;
        first.id = Uuid::random();
        first.sourceOut = ProjectTime{seconds / 2};
        Clip second = clip;
        second.id = Uuid::random();
        second.sourceIn = ProjectTime{seconds / 2};
        second.timelineStart = ProjectTime{seconds / 2};
        source.project.timeline.clips = {first, second};
    }
    const ExportConfiguration config{outputArgument,
                                     mode == "gif" ? ExportConfiguration::Container::gif
                                                   : ExportConfiguration::Container::mp4,
                                     ExportConfiguration::Codec::h264,
                                     mode == "mix" || mode == "typical" || mode == "pointer" || mode == "split",
                                     mode == "gif"  ? ExportConfiguration::Preset::gif()
                                     : bitRate > 0 ? ExportConfiguration::Preset::custom(1920, 1080, 60, bitRate)
                                                   : ExportConfiguration::Preset::web1080()};
    Exporter exporter;
    Log::setDebugEnabled(true);
    Log::setSink(keepEncoderLine);
    resetPeak();
    const long before = statusKiB("VmRSS");
    const auto started = std::chrono::steady_clock::now();
    const double cpuBefore = processorSeconds();
    const auto result = exporter.exportProject(source, config, [](double) {});
    const double cpu = processorSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long peak = statusKiB("VmHWM");
    std::printf("memory: %ld MiB before the export, %ld MiB peak, %ld MiB added\n", before / 1024, peak / 1024,
                (peak - before) / 1024);
    std::printf("export: %.2f s wall, %.2f s CPU\n", wall, cpu);
    Log::setSink(nullptr);
    if (!encoderLine.empty())
        std::printf("encoder: %s\n", encoderLine.c_str());
    std::filesystem::remove_all(bundle);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        return 1;
    }
    return 0;
}
