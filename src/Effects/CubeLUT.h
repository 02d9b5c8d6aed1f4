#pragma once

#include <array>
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
// (alpha always 1), red varying fastest, then green, then blue. Entries are the table's
// output as written, and may lie outside 0...1.
struct CubeLUT {
    int size = 0;
    std::vector<float> data;
    std::optional<std::string> title;
    // The input range the lattice spans, per channel (red, green, blue): an input at
    // domainMin falls on the first lattice point, one at domainMax on the last.
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};

    bool operator==(const CubeLUT&) const = default;

    std::size_t entryCount() const { return data.size() / 4; }

    // Maps every pixel through the table in place: the input through the domain onto
    // the lattice (an input outside the domain takes its edge), trilinear interpolation
    // between the entries, and the result clamped to 0...1. Colours are un-premultiplied
    // for the lookup and premultiplied again after it; alpha is kept. A table whose data
    // does not hold size³ entries, or whose domain is empty, leaves the image as it is.
    void apply(const BGRAImageView& image) const;
};
