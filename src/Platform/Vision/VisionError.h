/*
 * Carries a failure as text; errors compare equal when their messages match.
 */
#pragma once

#include <string>

struct VisionError {
    std::string message;

    friend bool operator==(const VisionError&, const VisionError&) = default;
};
