// Exports a recording with one preset through our exporter, the way the export queue runs
// a job: one clip with a plain look, no audio; or, with a mode first, with a speed ramp at
// twice the speed over the whole recording, with the default audio settings mixed in
// (web1080, MP4) or as the gif preset's GIF.
//   bench_export <recording> <output.mp4>
//   bench_export ramp <recording> <output.mp4>
//   bench_export mix <recording> <output.mp4>
//   bench_export gif <recording> <output.gif>
//   bench_export layers <recording> <output.mp4>     (every look layer on, see EveryLayerClip.h)
#include "EveryLayerClip.h"

#include "Document/AudioConfig.h"
#include "Document/Clip.h"
#include "Export/Exporter.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[1] : "plain";
    const bool known = mode == "plain" || mode == "ramp" || mode == "mix" || mode == "gif" || mode == "layers";
    if ((argc != 3 && argc != 4) || !known) {
        std::fprintf(stderr, "usage: %s [ramp|mix|gif|layers] <recording> <output>\n", argv[0]);
        return 2;
    }
    const char* recordingArgument = argv[argc - 2];
    const char* outputArgument = argv[argc - 1];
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
    if (mode == "layers")
        addEveryLayer(clip, bundle, 60);
    ExportSource source{bundle, Project{}};
    source.project.timeline.clips = {clip};
    const ExportConfiguration config{outputArgument,
                                     mode == "gif" ? ExportConfiguration::Container::gif
                                                   : ExportConfiguration::Container::mp4,
                                     ExportConfiguration::Codec::h264, mode == "mix",
                                     mode == "gif" ? ExportConfiguration::Preset::gif()
                                                   : ExportConfiguration::Preset::web1080()};
    Exporter exporter;
    const auto result = exporter.exportProject(source, config, [](double) {});
    std::filesystem::remove_all(bundle);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        return 1;
    }
    return 0;
}
