#pragma once

#include <cstddef>

// Pixel geometry shared by the renderers. All coordinates are doubles.

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

std::size_t hashValue(const Size& size);
