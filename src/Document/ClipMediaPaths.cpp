/*
 * Joins a relative media path to the bundle folder one component at a time, refusing it at the
 * first component that is not a plain name.
 */
#include "Document/ClipMediaPaths.h"

std::optional<std::filesystem::path> resolveBundleMediaPath(const std::filesystem::path& bundleFolder,
                                                            std::string_view relativePath)
{
    if (relativePath.empty() || relativePath.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Appended one component at a time: path / "/etc/passwd" would replace the base.
    std::filesystem::path resolved = bundleFolder;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relativePath.find('/', start);
        const std::string_view component = relativePath.substr(start, slash - start);
        // A leading, doubled or trailing slash yields an empty component, so "/a", "a//b" and "a/"
        // all stop here.
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        resolved /= std::filesystem::path(std::string(component));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // Checks the joined result as well, in case the platform's path rules read a component as more
    // than a name.
    const std::filesystem::path inside =
        resolved.lexically_normal().lexically_relative(bundleFolder.lexically_normal());
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".")
        return std::nullopt;
    return resolved;
}
