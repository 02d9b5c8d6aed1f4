#pragma once

#include <QByteArray>
#include <QImage>

#include <filesystem>

struct Project;

// The size of the card drawn when no filmstrip frame is at hand.
inline constexpr int kPreviewCardWidth = 512;
inline constexpr int kPreviewCardHeight = 320;

// The first clip's first filmstrip frame when one loads (the stored filmstrip of its movie,
// else a folder of the clip's own frames); else a 512 x 320 card, a violet
// gradient with the project's name centred in bold white. A null image when nothing can
// be drawn (text needs a QGuiApplication).
QImage renderPreviewImage(const Project& project, const std::filesystem::path& thumbnailDirectory);

// JPEG at quality 0.85; empty when the image cannot be encoded.
QByteArray encodePreviewJpeg(const QImage& image);

// The bundle's "preview.jpg": renderPreviewImage encoded by encodePreviewJpeg. The painter
// the application installs for saves (Document/BundlePreviewPainter.h).
QByteArray drawBundlePreview(const Project& project, const std::filesystem::path& thumbnailDirectory);
