#pragma once

#include "App/ImportError.h"
#include "Math/Geometry.h"
#include "Math/ProjectTime.h"
#include "Support/Result.h"

#include <filesystem>
#include <set>
#include <string>

// The two kinds of file an import takes.
enum class MediaKind { video, audio };

// What an imported file brings to its clip.
struct ImportedMedia {
    ProjectTime duration;
    Size sourceSize;   // upright; zero for audio, which exports as background only
};

// The steps of an import that touch the file itself; both block and run on a worker.
namespace MediaImport {

// The file-name extensions a kind accepts, lower case; a file's extension is compared in
// lower case.
const std::set<std::string>& supportedExtensions(MediaKind kind);
// The formats an import accepts, as the unsupported-format message lists them.
std::string acceptedFormats(MediaKind kind);

// Opens the regular file `file` and reads what the clip needs. A video must have a
// duration above zero and a video track; an audio file an audio track, then a duration.
// A file that does not open as media, or has neither a video nor an audio track, is an
// invalid asset. `fileName` names the file in the error.
Result<ImportedMedia, ImportError> probe(const std::filesystem::path& file, MediaKind kind, const std::string& fileName);

// Copies `from` to "<to>.part" and renames it to `to` once it is complete, so that a copy
// that fails or is cut short never stands at `to`; a failed copy leaves nothing behind.
Result<void, ImportError> copy(const std::filesystem::path& from, const std::filesystem::path& to,
                               const std::string& fileName);

} // namespace MediaImport
