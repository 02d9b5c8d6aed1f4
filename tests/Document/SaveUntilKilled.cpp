// Opens the bundle named on the command line and saves it over and over, each time with
// a different number in its notes and a different length, until it is killed. Says
// "saving" before the first save and "saved" after it.

#include "Document/BundlePreviewPainter.h"
#include "Document/ProjectBundle.h"
#include "Thumbnails/BundlePreview.h"

#include <QGuiApplication>

#include <charconv>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <bundle folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setBundlePreviewPainter(drawBundlePreview);
    auto bundle = ProjectBundle::load(argv[1]);
    if (!bundle) {
        std::fprintf(stderr, "%s\n", bundle.error().description().c_str());
        return 1;
    }
    std::int64_t saves = 0;
    const std::string& notes = (*bundle)->project().notes;
    std::from_chars(notes.data(), notes.data() + notes.size(), saves);
    const std::int64_t first = saves + 1;
    // Tells the test that the saving starts now, so that its kills land inside the loop.
    std::printf("saving\n");
    std::fflush(stdout);
    while (true) {
        ++saves;
        Project project = (*bundle)->project();
        project.notes = std::to_string(saves) + std::string(static_cast<std::size_t>(saves % 7) * 4096, ' ');
        (*bundle)->setProject(std::move(project));
        if (auto saved = (*bundle)->save(); !saved) {
            std::fprintf(stderr, "%s\n", saved.error().description().c_str());
            return 1;
        }
        if (saves == first) {
            std::printf("saved\n");
            std::fflush(stdout);
        }
    }
}
