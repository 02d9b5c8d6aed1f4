#pragma once

#include "Compositor/ImageCache.h"
#include "Document/Recording/EventTrack.h"
#include "Platform/Image/Image.h"

#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Badges of recent shortcuts at the bottom of the frame: up to three key presses of the
// last 1.5 s that carry a modifier (or are a named key such as Return or an arrow), the
// oldest lowest, each fading out over its last 0.6 s.
namespace KeystrokeBadges {

// The badges of one compositor's frames, each painted once and kept by its label and
// scale, then only blended as it rises and fades.
class KeptBadges {
public:
    // scale: canvas pixels per pixel of the full-size look (a preview composed smaller).
    void draw(Image& canvas, QSizeF canvasSize, const EventTrack& events, double seconds, double scale = 1);
    std::size_t cacheSize() const { return cache_.size(); }

private:
    struct Key {
        std::string label;
        double scale = 1;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    ImageCache<Key, KeyHash> cache_{64, std::size_t{16} << 20};
};

// The badges of one frame, painted for it alone.
void draw(Image& canvas, QSizeF canvasSize, const EventTrack& events, double seconds, double scale = 1);

// "Ctrl+", "Alt+", "Shift+", "Super+" (those held, in that order) and the key's name
// ("Enter", "Tab", "Backspace", "Esc", arrows as arrows); nothing for a bare modifier key,
// or for a plain key pressed without Super, Ctrl or Alt.
std::optional<std::string> label(std::int64_t keyCode, std::string_view characters, std::int64_t modifiers);

// The badge of one label: white text on a dark rounded box; null when it cannot be drawn.
Image badge(const std::string& label, double scale = 1);

} // namespace KeystrokeBadges
