/*
 * Pairs a bundle's location with its project and resolves relative media paths against that
 * location. An absent path gives no result, without a lookup.
 */
#include "Export/ExportSource.h"

#include "Document/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"

ExportSource ExportSource::of(const ProjectBundle& bundle) { return {bundle.url(), bundle.project()}; }

std::optional<std::filesystem::path> ExportSource::mediaURL(std::string_view relativePath) const
{
    return resolveBundleMediaPath(bundleURL, relativePath);
}

std::optional<std::filesystem::path> ExportSource::mediaURL(const std::optional<std::string>& relativePath) const
{
    if (!relativePath)
        return std::nullopt;
    return mediaURL(std::string_view(*relativePath));
}
