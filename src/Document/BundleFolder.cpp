/*
 * Creates the folder of a new bundle under the first free name, letting mkdir itself decide what
 * is free instead of checking beforehand.
 */
#include "Document/BundleFolder.h"

#include <fmt/format.h>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace {

ProjectBundleError folderError(const std::filesystem::path& folder, int error)
{
    return ProjectBundleError{ProjectBundleError::Code::fileSystem,
                              fmt::format("Could not create the folder \"{}\": {}", folder.string(),
                                          std::generic_category().message(error))};
}

} // namespace

Result<std::filesystem::path, ProjectBundleError> createNewBundleFolder(const std::filesystem::path& parent,
                                                                        std::string_view name)
{
    // The error_code overload returns failures as values instead of throwing. A parent that
    // already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        return fail(folderError(parent, error.value()));
    // With "Demo.velnorscreen" taken, the second pass tries "Demo 2.velnorscreen". Only EEXIST
    // moves on to the next number; another error, such as a missing permission, would recur for
    // each name, so it ends the loop.
    for (unsigned number = 1;; ++number) {
        const std::string folderName = number == 1 ? fmt::format("{}.velnorscreen", name)
                                                   : fmt::format("{} {}.velnorscreen", name, number);
        const std::filesystem::path folder = parent / folderName;
        // mkdir fails with EEXIST for anything at the path: a folder, a file, a dangling link.
        if (::mkdir(folder.c_str(), 0777) == 0)
            return folder;
        if (errno != EEXIST)
            return fail(folderError(folder, errno));
    }
}
