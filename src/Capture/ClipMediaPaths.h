#pragma once

#include <filesystem>
#include <string>

// Where a new clip's media go: paths relative to the project bundle and the same
// locations as absolute paths. The bundle names them; capture only writes there.
struct ClipMediaPaths {
    std::string videoRelative;
    std::string audioRelative;
    std::string cursorRelative;
    std::string eventsRelative;
    std::string cameraRelative;
    std::filesystem::path videoURL;
    std::filesystem::path audioURL;
    std::filesystem::path cursorURL;
    std::filesystem::path eventsURL;
    std::filesystem::path cameraURL;

    bool operator==(const ClipMediaPaths&) const = default;
};
