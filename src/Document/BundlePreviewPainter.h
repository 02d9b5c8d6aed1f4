#pragma once

#include <QByteArray>

#include <filesystem>
#include <functional>

struct Project;

// Draws the "preview.jpg" a save writes beside the project: JPEG bytes, empty for none.
// The document layer draws nothing itself; the application installs the painter once at
// start, before any bundle is saved (Thumbnails/BundlePreview.h has it).
using BundlePreviewPainter =
    std::function<QByteArray(const Project& project, const std::filesystem::path& thumbnailDirectory)>;

void setBundlePreviewPainter(BundlePreviewPainter painter);

// The installed painter's picture of `project`; empty when none is installed.
QByteArray paintBundlePreview(const Project& project, const std::filesystem::path& thumbnailDirectory);
