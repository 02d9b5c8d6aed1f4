#pragma once

#include "Document/TextOverlay.h"

#include <string>
#include <utility>

// A text overlay of `style` at `position` over `shown`, not animated unless asked; tests
// change its style's fields where they need to.
inline TextOverlay sampleTitle(std::string text, TextStyle style, TextOverlay::Position position,
                               TimeRange shown = TimeRange{ProjectTime{0}, ProjectTime{10}},
                               TextOverlay::Animation animation = TextOverlay::Animation::none)
{
    return TextOverlay{Uuid::random(), std::move(text), shown, std::move(style), position, animation};
}
