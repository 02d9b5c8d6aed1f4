#pragma once

#include "Document/Codec/Json.h"

#include <cstddef>

// A spring as tension, friction and mass, convertible to the response-and-damping form
// of a spring animation. The formulas do not guard their inputs: a tension of 0 gives an
// infinite response, a negative product under a root gives NaN.
struct SpringPhysics {
    double tension = 0;
    double friction = 0;
    double mass = 0;

    static const SpringPhysics& standard(); // 170, 26, 1

    // Period of the undamped spring in seconds: 2π √(mass / tension).
    double response() const;
    // friction / (2 √(tension × mass)); 1 is critical damping, below 1 overshoots.
    double dampingFraction() const;

    friend bool operator==(const SpringPhysics&, const SpringPhysics&) = default;
};

std::size_t hashValue(const SpringPhysics& spring);
Json toJson(const SpringPhysics& spring);
DecodeResult fromJson(const Json& json, SpringPhysics& spring); // strict
