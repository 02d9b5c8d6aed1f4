// Exports a recording with one preset through our exporter, the way the export queue runs
// a job: one clip with a plain look, no audio.
//   bench_export <recording> <output.mp4>
#include "Document/Clip.h"
#include "Export/Exporter.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <recording> <output.mp4>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);   // the compositor draws text and sprites with Qt Gui
    const std::filesystem::path recording = std::filesystem::absolute(argv[1]);
    const std::filesystem::path bundle = std::filesystem::path(argv[2]).parent_path() / "bench.velnor";
    std::filesystem::create_directories(bundle / "media");
    std::filesystem::remove(bundle / "media" / "rec.mov");
    std::filesystem::create_symlink(recording, bundle / "media" / "rec.mov");

    Clip clip;
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{1e9};
    clip.sourceSize = Size{1920, 1080};
    ExportSource source{bundle, Project{}};
    source.project.timeline.clips = {clip};
    const ExportConfiguration config{argv[2], ExportConfiguration::Container::mp4, ExportConfiguration::Codec::h264,
                                     false, ExportConfiguration::Preset::web1080()};
    Exporter exporter;
    const auto result = exporter.exportProject(source, config, [](double) {});
    std::filesystem::remove_all(bundle);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        return 1;
    }
    return 0;
}
