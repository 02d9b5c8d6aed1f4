#pragma once

#include "Document/Project.h"

#include <filesystem>
#include <optional>
#include <string_view>

class ProjectBundle;

// The project as one export reads it: the bundle's folder and a copy of its project,
// taken on the main thread when the export starts. Later edits do not reach it, and the
// export thread never touches the bundle object itself.
struct ExportSource {
    std::filesystem::path bundlePath;
    Project project;

    static ExportSource of(const ProjectBundle& bundle);

    // A clip's media path inside the bundle; nothing for a path that could leave it.
    std::optional<std::filesystem::path> mediaPath(std::string_view relativePath) const;
    // mediaPath of an optional path; nothing when absent.
    std::optional<std::filesystem::path> mediaPath(const std::optional<std::string>& relativePath) const;
};
