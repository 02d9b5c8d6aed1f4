#pragma once

#include "Document/Codec/Json.h"
#include "Document/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>

// One entry of the recent projects: a project as it was when last opened or created.
struct RecentProject {
    Uuid projectID;                            // the project's id; one entry per project
    std::string name;
    std::filesystem::path bundlePath;           // the bundle folder
    Date lastOpened;
    std::optional<std::string> thumbnailPath;  // relative to the bundle; none until one was made
    double durationSeconds = 0;                // the timeline's length when registered

    bool operator==(const RecentProject&) const = default;
};
