#pragma once

#include "Document/ProjectBundleError.h"
#include "Support/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Project and snapshot files above this size are refused rather than read into memory.
inline constexpr std::uintmax_t kMaxProjectFileBytes = std::uintmax_t{64} << 20;

// Replaces `target` so that a crash or a kill at any instant leaves either the old or
// the new file whole: the bytes go to `target` + ".new" in the same folder (an older one
// left by an interrupted write is removed first), which is flushed to the disk, renamed
// over the target, and the folder is flushed so that the rename itself is durable.
Result<void, ProjectBundleError> writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// The whole file; fileTooLarge above kMaxProjectFileBytes, fileSystem when it cannot be read
// or is not a regular file (a FIFO or a device there is refused at once, never waited on).
Result<std::string, ProjectBundleError> readProjectFile(const std::filesystem::path& file);
