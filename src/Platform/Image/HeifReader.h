#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

// Pictures in HEIF containers (HEIC photos of phones and cameras), which Qt has no reader
// for on this system.
namespace HeifReader {

// True when `bytes` begin as a HEIF file that this reader can decode.
bool recognizes(std::span<const std::uint8_t> bytes);

// The file's primary picture, upright (its rotation and mirroring applied), as
// Format_RGBA8888 with straight alpha. std::nullopt for data that is not such a file, a
// picture that cannot be decoded, or one whose bitmap would be too large (bitmapSizeAllowed).
std::optional<QImage> read(std::span<const std::uint8_t> bytes);

}  // namespace HeifReader
