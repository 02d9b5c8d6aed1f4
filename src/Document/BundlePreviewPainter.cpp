/*
 * Keeps the one installed preview painter and forwards drawing requests to it.
 */
#include "Document/BundlePreviewPainter.h"

namespace {

BundlePreviewPainter& installedPreviewPainter()
{
    // Built on first use, so it exists whenever a caller reaches it.
    static BundlePreviewPainter painter;
    return painter;
}

} // namespace

void setBundlePreviewPainter(BundlePreviewPainter painter)
{
    installedPreviewPainter() = std::move(painter);
}

QByteArray paintBundlePreview(const Project& project, const std::filesystem::path& thumbnailDirectory)
{
    const BundlePreviewPainter& painter = installedPreviewPainter();
    // Calling an empty std::function would throw, hence the test.
    return painter ? painter(project, thumbnailDirectory) : QByteArray();
}
