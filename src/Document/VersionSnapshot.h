#pragma once

#include "Document/Codec/Json.h"

#include <cstddef>
#include <filesystem>
#include <string>

// The time given to a file whose modification time cannot be read: before every other.
inline constexpr Date kDistantPast = Date::min();

// One saved version of a project: a file in the bundle's "versions" folder holding the
// bytes that one save wrote to "project.json".
struct VersionSnapshot {
    std::filesystem::path file;
    Date savedAt = kDistantPast; // the file's modification time

    // The snapshot's identity in lists.
    const std::filesystem::path& id() const { return file; }
    // The file name without ".json", such as "20250314-092653".
    std::string rawName() const { return file.stem().string(); }

    friend bool operator==(const VersionSnapshot&, const VersionSnapshot&) = default;
};

std::size_t hashValue(const VersionSnapshot& snapshot);
