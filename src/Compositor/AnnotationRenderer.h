#pragma once

#include "Compositor/ImageCache.h"
#include "Document/Annotation.h"
#include "Platform/Image/Image.h"

#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

// Timed marks over the frame: arrows, circles, rectangles, highlight boxes and underlines,
// each fading in over its first 0.3 s and out over its last 0.3 s.
namespace AnnotationRenderer {

// The marks of one compositor's frames, each painted once and kept by what it shows (its
// shape, place and colour on a canvas of one size and scale), then only blended.
class KeptMarks {
public:
    // scale: canvas pixels per pixel of the full-size look (a preview composed smaller).
    void draw(Image& canvas, QSizeF canvasSize, const std::vector<Annotation>& annotations, double seconds,
              double scale = 1);
    std::size_t cacheSize() const { return cache_.size(); }

private:
    struct Key {
        Annotation shown;   // the annotation without what does not change its picture
        QSizeF canvasSize;
        double scale = 1;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    ImageCache<Key, KeyHash> cache_{64, std::size_t{64} << 20};
};

// The marks of one frame, painted for it alone.
void draw(Image& canvas, QSizeF canvasSize, const std::vector<Annotation>& annotations, double seconds,
          double scale = 1);

// The fade at `local` seconds into a range of `duration`: up over 0.3 s, 1, down over 0.3 s.
double envelope(double local, double duration);

// One mark at full strength, in a bitmap that holds the whole shape (for an arrow its
// shaft, head and stroke), with where its top-left corner goes on the canvas; nothing
// when the mark has no size, is too large or is an arrow without a tip.
struct Mark {
    Image image;
    QPointF topLeft;
};
std::optional<Mark> render(const Annotation& annotation, QSizeF canvasSize, double scale = 1);

} // namespace AnnotationRenderer
