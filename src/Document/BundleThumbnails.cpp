/*
 * Names a clip's filmstrip folder and finds the first JPEG in such a folder by file name.
 */
#include "Document/BundleThumbnails.h"

#include <algorithm>
#include <cctype>
#include <system_error>

std::filesystem::path filmstripFolder(const std::filesystem::path& thumbnailDirectory, const Uuid& clipId)
{
    return thumbnailDirectory / ("clip-" + clipId.uuidString() + "-strip");
}

std::optional<std::filesystem::path> firstAvailableThumbnail(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return std::nullopt;
    std::optional<std::filesystem::path> first;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string extension = entry.path().extension().string();
        // Taken as unsigned char because tolower is undefined for negative values, which bytes of
        // non-ASCII names can be.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != ".jpg")
            continue;
        // Directory order is unspecified, so the smallest name so far is kept: "frame-00.jpg"
        // replaces "frame-01.jpg" even when listed later.
        if (!first || entry.path().filename().string() < first->filename().string())
            first = entry.path();
    }
    return first;
}
