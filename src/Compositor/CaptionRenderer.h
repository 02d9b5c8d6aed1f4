#pragma once

#include "Compositor/ImageCache.h"
#include "Document/CaptionsTrack.h"
#include "Platform/Image/Image.h"

#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The captions on screen at a frame's time: each a centred block of wrapped text on a
// rounded box, the word being spoken in the highlight colour. One image per caption and
// highlight state, kept for the next frames by what it shows.
class CaptionRenderer {
public:
    // scale: canvas pixels per pixel of the full-size look (a preview composed smaller);
    // the text is laid out at full size and drawn scaled, so it wraps alike.
    explicit CaptionRenderer(QSizeF canvasSize, double scale = 1) : canvasSize_(canvasSize), scale_(scale) {}

    void draw(Image& canvas, const CaptionsTrack& track, double seconds);

    // The index of the word spoken at `seconds`, or -1 (highlighting off, no words, a pause).
    static std::int64_t activeWordIndex(const Caption& caption, const CaptionsStyle& style, double seconds);
    std::optional<Image> captionImage(const Caption& caption, const CaptionsStyle& style, std::int64_t activeWord);

    std::size_t cacheSize() const;

private:
    // What the image shows, so that a caption edited in place (its id kept) is drawn anew:
    // the text, or the words when the spoken one is lit.
    struct Key {
        std::string text;
        std::vector<std::string> words;
        CaptionsStyle style;
        std::int64_t activeWordIndex = -1;
        std::int64_t canvasWidth = 0;
        std::int64_t canvasHeight = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    QSizeF canvasSize_;
    double scale_;
    ImageCache<Key, KeyHash> cache_{16, std::size_t{256} << 20};
};
