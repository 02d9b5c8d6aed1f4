#pragma once

#include "Effects/CubeLUT.h"
#include "Effects/LUTLoaderError.h"
#include "Support/ResourceFolder.h"
#include "Support/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Reads ".cube" 3D look-up tables (sizes 17, 33 and 65) and lists the built-in ones.
// Stateless and thread-safe; callers that render repeatedly cache the tables themselves.
namespace LUTLoader {

// Largest file read: a 65-point table written with generous precision and comments
// stays well below it.
inline constexpr std::uintmax_t maxFileBytes = 64u * 1024u * 1024u;

// Reads the file as UTF-8 text and parses it. Only a regular file of at most
// maxFileBytes is read; anything else fails with readFailed.
Result<CubeLUT, LUTLoaderError> load(const std::filesystem::path& path);

Result<CubeLUT, LUTLoaderError> parse(std::string_view text);

// Built-in tables are the ".cube" files (any letter case) of the resources' "LUTs"
// folder and the resources' own ".cube" files.
// Loads the built-in table listed under this name by bundledLUTNames(); a name that is
// not listed fails with readFailed "bundled LUT '<name>' not found".
Result<CubeLUT, LUTLoaderError> loadBundled(const std::string& name,
                                            const std::filesystem::path& resources = ::resourceFolder());

// Names (file names without extension) of the built-in tables, sorted; never fails.
std::vector<std::string> bundledLUTNames(const std::filesystem::path& resources = ::resourceFolder());

// An identity table of edge 17, 33 or 65, titled "Identity"; any other size fails with invalidSize.
Result<CubeLUT, LUTLoaderError> identityLUT(int size);

} // namespace LUTLoader
