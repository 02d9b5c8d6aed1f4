/*
 * Snapshots a bundle's folder and project, then resolves media paths against that folder.
 */
#include "Playback/ExportSource.h"

#include "Document/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"

ExportSource ExportSource::of(const ProjectBundle& bundle) { return {bundle.folder(), bundle.project()}; }

std::optional<std::filesystem::path> ExportSource::mediaPath(std::string_view relativePath) const
{
    return resolveBundleMediaPath(bundlePath, relativePath);
}

std::optional<std::filesystem::path> ExportSource::mediaPath(const std::optional<std::string>& relativePath) const
{
    if (!relativePath)
        return std::nullopt;
    // The explicit view picks the overload above; a std::string converts to both parameter types,
    // which is ambiguous.
    return mediaPath(std::string_view(*relativePath));
}
