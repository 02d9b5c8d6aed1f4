#pragma once

#include "Document/Recording/ManualZoomEvent.h"
#include "Math/Geometry.h"
#include "Math/ProjectTime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a finished recording hands back, to build the new clip from.
struct CaptureResult {
    std::filesystem::path videoPath;
    std::optional<std::filesystem::path> audioPath;    // only when a file exists there
    std::filesystem::path cursorPath;
    std::filesystem::path eventsPath;
    std::optional<std::filesystem::path> cameraPath;
    std::string videoRelativePath;
    std::optional<std::string> audioRelativePath;     // only when a file exists there
    std::string cursorRelativePath;
    std::string eventsRelativePath;
    std::optional<std::string> cameraRelativePath;
    ProjectTime duration;                             // from the end of start to the end of stop
    Size frameSize;
    // The desktop drew the pointer into the frames (a Wayland recording): the clip must not
    // draw it again.
    bool cursorInFrames = false;
    std::vector<ManualZoomEvent> manualZoomEvents;   // in the order they were dropped

    bool operator==(const CaptureResult&) const = default;
};
