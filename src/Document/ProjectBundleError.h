#pragma once

#include <string>
#include <string_view>

// Why a bundle could not be opened, saved or restored. The first two codes are those of
// the "VelnorScreen" error domain; the others pass on what the layer below said.
struct ProjectBundleError {
    enum class Code {
        notAProject = 1,  // no "project.json" in the folder
        newerVersion = 2, // a schemaVersion above the current one
        fileTooLarge,     // a project file, to read or to write, above kMaxProjectFileBytes
        fileSystem,       // a file or folder could not be read, written or created
        invalidFile,      // the JSON does not decode
        encodingFailed,   // the project holds a value the file cannot (a non-finite number)
    };

    static constexpr std::string_view domain = "VelnorScreen";

    Code code;
    std::string detail; // what the layer below said; may be empty

    // The text the user sees.
    std::string description() const;
    // What the user can do about it; empty where there is nothing to suggest.
    std::string recoverySuggestion() const;

    bool operator==(const ProjectBundleError&) const = default;
};
