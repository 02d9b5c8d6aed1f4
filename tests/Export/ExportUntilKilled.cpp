// Exports the movie "rec.mov" of the folder named on the command line to "out.mp4" beside
// it, and says "exporting" once the first frames are written; the test kills it then.
// With "--hold-thumbnail" it instead makes the thumbnail store's kind of unfinished file
// in the folder's "thumbnails" and says "writing".

#include "Document/Clip.h"
#include "Export/Exporter.h"
#include "Support/TempFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [--hold-thumbnail]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    if (argc > 2 && std::string(argv[2]) == "--hold-thumbnail") {
        std::filesystem::create_directories(folder / "thumbnails");
        auto held = TempFile::inFolder(folder / "thumbnails", "clip-writing-", ".tmp");
        if (!held) {
            std::fprintf(stderr, "%s\n", held.error().c_str());
            return 1;
        }
        std::printf("writing\n");
        std::fflush(stdout);
        for (;;)
            ::pause();   // until the test's kill
    }

    Clip clip;
    clip.sourceVideoPath = "rec.mov";
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{1e9};
    ExportSource source{folder, Project{}};
    source.project.timeline.clips = {clip};
    const ExportConfiguration config{folder / "out.mp4", ExportConfiguration::Container::mp4,
                                     ExportConfiguration::Codec::h264, true,
                                     ExportConfiguration::Preset::custom(320, 240, 10, 500000)};
    bool said = false;
    Exporter exporter;
    const auto result = exporter.exportProject(source, config, [&said](double progress) {
        if (progress > 0 && !said) {
            said = true;
            std::printf("exporting\n");
            std::fflush(stdout);
        }
    });
    std::printf("%s\n", result ? "finished" : result.error().message().c_str());
    return result ? 0 : 1;
}
