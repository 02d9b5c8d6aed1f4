#pragma once

#include "Document/Uuid.h"

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <optional>

struct Project;

// The size of the card drawn when no filmstrip frame is at hand.
inline constexpr int kPreviewCardWidth = 512;
inline constexpr int kPreviewCardHeight = 320;

// The folder "clip-<UPPER-CASE UUID>-strip" in which the timeline editor keeps a clip's
// filmstrip frames ("frame-00.jpg", ...).
std::filesystem::path filmstripFolder(const std::filesystem::path& thumbnailDirectory, const Uuid& clipId);

// Among the folder's files with the extension "jpg" (any letter case), the one whose name
// sorts first; std::nullopt when the folder is missing, unreadable or holds none.
std::optional<std::filesystem::path> firstAvailableThumbnail(const std::filesystem::path& folder);

// The first clip's first filmstrip frame when one loads; else a 512 x 320 card, a violet
// gradient with the project's name centred in bold white. A null image when nothing can
// be drawn (text needs a QGuiApplication).
QImage renderPreviewImage(const Project& project, const std::filesystem::path& thumbnailDirectory);

// JPEG at quality 0.85; empty when the image cannot be encoded.
QByteArray encodePreviewJpeg(const QImage& image);
