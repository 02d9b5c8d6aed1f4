// velnor-resource-tool <folder>: writes the built-in looks into <folder>/LUTs and the
// wallpapers into <folder>/Wallpapers, the folder velnor-screen runs from.
#include "Resources/BuiltInLooks.h"
#include "Resources/WallpaperArt.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Image format plugins (JPEG) are found through the application object.
    QCoreApplication application(argc, argv);
    const std::filesystem::path folder = argv[1];
    const auto looks = BuiltInLooks::writeAll(folder / "LUTs");
    const auto wallpapers = looks ? WallpaperArt::writeAll(folder / "Wallpapers") : looks;
    if (!wallpapers) {
        std::fprintf(stderr, "%s\n", wallpapers.error().c_str());
        return 1;
    }
    return 0;
}
