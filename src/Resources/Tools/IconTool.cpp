// velnor-icon-tool <folder>: writes the application icon's ten PNG sizes into the folder.
#include "Resources/AppIconGenerator.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const auto files = AppIconGenerator::renderAllSizes(argv[1]);
    if (!files) {
        std::fprintf(stderr, "%s\n", AppIconGenerator::message(files.error()).c_str());
        return 1;
    }
    for (const auto& file : *files)
        std::printf("%s\n", file.c_str());
    return 0;
}
