#pragma once

#include "Document/RGBAColor.h"
#include "Platform/Image/Image.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

// Small helpers shared by the drawn layers of a frame (cursor, rings, badges, chrome,
// overlays, captions, annotations). Every layer draws with QPainter straight into a
// premultiplied Image, rows top to bottom.
namespace SpritePainting {

// Components limited to 0...1 (NaN as 0).
QColor qcolor(const RGBAColor& color);
QColor qcolor(double r, double g, double b, double a);

// The packed 8-bit colour of the cursor and circle cache keys: R << 24 | G << 16 | B << 8 | A,
// each component × 255 truncated and limited to 0...255 (NaN as 0).
std::int64_t colorHash(const RGBAColor& color);
// The colour a colorHash stands for, each component its byte / 255: what a sprite kept
// under that hash is drawn in.
RGBAColor colorOfHash(std::int64_t hash);

// The box (0, 0, size) filled in colour with rounded corners, the radius limited to half
// the shorter side; nothing when the colour is fully transparent.
void fillRoundedBox(QPainter& painter, QSizeF size, double radius, const RGBAColor& color);

// A drawing on a rounded box (fillRoundedBox) of `size` look pixels, at `scale` canvas
// pixels per look pixel: a transparent bitmap of whole pixels whose painter is scaled and
// antialiased (text too), the box filled, then `content` drawn. Nothing when the bitmap
// cannot be made.
std::optional<Image> boxSprite(QSizeF size, double scale, double radius, const RGBAColor& fill,
                               const std::function<void(QPainter&)>& content);

// A bitmap side for a drawing of `extent` pixels: ceil, at least 0, absurd values 0.
int pixelSide(double extent);

// Draws top over canvas with its top-left corner at `topLeft` (canvas pixels, top-left
// origin); whole-pixel positions composite directly, others are resampled.
void drawAt(Image& canvas, const Image& top, QPointF topLeft, float opacity = 1.0f);

// While one lives, drawAt on its thread draws nothing and adds to `rects` a rectangle
// holding every canvas pixel it would read or write (not limited to the canvas).
class DrawnRects {
public:
    explicit DrawnRects(std::vector<QRect>& rects);
    ~DrawnRects();
    DrawnRects(const DrawnRects&) = delete;
    DrawnRects& operator=(const DrawnRects&) = delete;

private:
    std::vector<QRect>* outer_;
};

// A source point (pixels, top-left) on the canvas through the source rectangle (the
// zoom window) and the content rectangle it is shown in, both top-left.
QPointF mapSourcePoint(QPointF point, const QRectF& sourceRect, const QRectF& contentRect);

} // namespace SpritePainting
