#pragma once

#include "Document/Uuid.h"

#include <filesystem>
#include <optional>

// The folder "clip-<UPPER-CASE UUID>-strip" in which the timeline editor keeps a clip's
// filmstrip frames ("frame-00.jpg", ...).
std::filesystem::path filmstripFolder(const std::filesystem::path& thumbnailDirectory, const Uuid& clipId);

// Among the folder's files with the extension "jpg" (any letter case), the one whose name
// sorts first; std::nullopt when the folder is missing, unreadable or holds none.
std::optional<std::filesystem::path> firstAvailableThumbnail(const std::filesystem::path& folder);
