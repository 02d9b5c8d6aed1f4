#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pixels the look-up kernel works on: 8-bit premultiplied BGRA in memory order
// (QImage::Format_ARGB32_Premultiplied on a little-endian machine). A band of rows of a
// larger image is a view too, so callers can split one image across threads.
struct BGRAImageView {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;
};

// A 3D colour look-up table. `data` holds size³ entries of red, green, blue, alpha
// (alpha always 1), red varying fastest, then green, then blue.
struct CubeLUT {
    int size = 0;
    std::vector<float> data;
    std::optional<std::string> title;

    bool operator==(const CubeLUT&) const = default;

    std::size_t entryCount() const { return data.size() / 4; }

    // Maps every pixel through the table with trilinear interpolation, in place.
    // Colours are un-premultiplied for the lookup and premultiplied again after it;
    // alpha is kept. A table whose data does not hold size³ entries leaves the image as it is.
    void apply(const BGRAImageView& image) const;
};
