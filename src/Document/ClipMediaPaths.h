#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where a new clip's media go: paths relative to the project bundle and the same
// locations as absolute paths. The bundle names them; capture only writes there.
struct ClipMediaPaths {
    std::string videoRelative;
    std::string audioRelative;
    std::string cursorRelative;
    std::string eventsRelative;
    std::string cameraRelative;
    std::filesystem::path videoPath;
    std::filesystem::path audioPath;
    std::filesystem::path cursorPath;
    std::filesystem::path eventsPath;
    std::filesystem::path cameraPath;

    bool operator==(const ClipMediaPaths&) const = default;
};

// The file a clip's media path names, or std::nullopt when the path could leave the
// bundle folder. Paths come from project files, which anyone can write: an empty path,
// an absolute one, an empty, "." or ".." component, or a NUL character is refused and
// the media count as missing. Everything that opens a clip's media (playback, capture,
// export, the compositor) resolves it here and nowhere else. Lexical only: touches no
// file, so it is safe from any thread.
std::optional<std::filesystem::path> resolveBundleMediaPath(const std::filesystem::path& bundleFolder,
                                                            std::string_view relativePath);
