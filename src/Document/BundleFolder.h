#pragma once

#include "Document/ProjectBundleError.h"
#include "Support/Result.h"

#include <filesystem>
#include <string_view>

// Makes the folder of a new project bundle called `name` in `parent` (created with its
// missing parents) and returns it: "<name>.velnorscreen", or "<name> 2.velnorscreen",
// "<name> 3.velnorscreen" and so on when something already exists at that path. The
// folder is claimed by creating it, so a new project never writes into an existing
// folder, even one that appears between a look and the write. `name` is used as given:
// callers that take a name from outside filter it first.
Result<std::filesystem::path, ProjectBundleError> createNewBundleFolder(const std::filesystem::path& parent,
                                                                        std::string_view name);
