#pragma once

#include "Platform/Image/Image.h"

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <vector>

// Gaussian blur. A blur "radius" anywhere in the pipeline is the Gaussian's standard
// deviation in pixels. The result has the input's size.
namespace Blur {

enum class Edges {
    transparent,  // outside the image is transparent: the edges fade (shadows, layers)
    clamp,        // outside repeats the edge pixels: full-bleed pictures keep their edges
};

// Large deviations are blurred on a downsampled copy (halving until the remaining
// deviation is small) and enlarged again. sigma <= 0 returns the image.
Image gaussian(const Image& image, double sigma, Edges edges);

// A picture and where its top-left pixel lies on a larger one.
struct Placed {
    Image image;
    QPoint at;
};

// gaussian(canvas, sigma, Edges::transparent) of a transparent canvas of canvasSize with
// picture laid on it at `at`, without making that canvas: the same bytes, but only those
// of the box that the blur can reach (where it cuts the canvas), placed on the canvas.
// Null when the picture lies off the canvas; sigma <= 0 gives the picture's part on it.
Placed gaussianOnCanvas(const Image& picture, QPoint at, QSize canvasSize, double sigma);

// Blend::sourceOver(canvas, gaussianOnCanvas(picture, at, canvas.size(), sigma), opacity)
// with the same bytes, each row of the blurred box blended as it is made (blurred, or
// enlarged after a halving) rather than the whole box stored first.
void gaussianOntoCanvas(Image& canvas, const Image& picture, QPoint at, double sigma, float opacity = 1.0f);
// The same for a picture of pictureSize made a row at a time, as the blur reads it, and not
// stored where it can be helped: pictureRow(y, pixels) writes its row y, on any thread.
// opaque, at opacity 1, is a part of the picture's place on the canvas where the picture is
// opaque, and on the canvas, as far about it as the blur reaches (reach(sigma)): the blur may
// be written there as it is, the bytes blending would give, whatever the canvas held.
using PictureRow = std::function<void(int y, std::uint32_t* pixels)>;
void gaussianOntoCanvas(Image& canvas, QSize pictureSize, const PictureRow& pictureRow, QPoint at, double sigma,
                        float opacity = 1.0f, QRect opaque = {});

// A picture halved exactly: each pixel the mean of a 2 x 2 block, channel by channel, rounded
// half up (the halving gaussian() makes before a large blur); a last odd row or column is
// left out. Null for a picture under 2 x 2.
Image halved(const Image& image);
// Row k of halved(): pixels pixels from the picture's rows 2k (upper) and 2k + 1 (lower), for
// a caller that makes each row where it reads it rather than storing the halved picture.
void halvedRow(const std::uint32_t* upper, const std::uint32_t* lower, int pixels, std::uint32_t* out);

// Whether gaussianOntoCanvasFromHalf draws a picture covering rect of a canvas of canvasSize
// blurred by sigma: a blur made on one halved copy, whose box halves exactly, of a picture
// on even pixels with even sides.
bool blursFromHalf(QSize canvasSize, QRect rect, double sigma);
// gaussianOntoCanvas of a picture of pictureSize at `at` given at half its size:
// halfRow(k, pixels) writes row k of a pictureSize / 2 picture, on any thread. A blur that
// halves its picture first reads that one instead, so where halfRow gives halved() of the
// picture the bytes are gaussianOntoCanvas's own; a picture shrunk straight to half size is
// not made at full size at all. False, with nothing drawn, where blursFromHalf is false.
// opaque as for gaussianOntoCanvas.
bool gaussianOntoCanvasFromHalf(Image& canvas, QSize pictureSize, const PictureRow& halfRow, QPoint at, double sigma,
                                float opacity = 1.0f, QRect opaque = {});

// gaussianOntoCanvasFromHalf's blur, halfRow as there, made from the half picture halved
// once more, for a deviation of 6 or more: blurred at a quarter of the size by what is left
// of the deviation after that halving and the enlargement by four. Its bytes are not the
// blur from half's, but closer to them than the eye or an encoder tells apart (over 50 dB
// on a recorded screen). False, with nothing drawn, for a smaller deviation, a canvas whose
// sides are not multiples of 4, or where blursFromHalf is false. opaque as for
// gaussianOntoCanvas.
bool gaussianOntoCanvasFromQuarter(Image& canvas, QSize pictureSize, const PictureRow& halfRow, QPoint at,
                                   double sigma, float opacity = 1.0f, QRect opaque = {});

// gaussian() of a one-channel picture (QImage::Format_Grayscale8): the bytes gaussian()
// gives each colour channel of the same picture in grey, at a quarter of the work.
// Another format, or sigma <= 0, returns the picture.
QImage gaussianGrey(const QImage& grey, double sigma, Edges edges);

// How far, in pixels either way, gaussian() and gaussianGrey() look from each pixel:
// beyond it the picture has no part in that pixel's result.
int reach(double sigma);

// gaussianGrey(grey, sigma, edges) inside region only, written into out (grey's size and
// format) there and nowhere else, from grey's pixels within reach(sigma) of the region.
// A deviation blurred on one halved copy of an even-sized picture works on the region
// alone, on the calling thread, so callers may blur regions side by side; any other takes
// the whole picture. False, with out as it was, when it cannot be done.
bool gaussianGreyInto(const QImage& grey, double sigma, Edges edges, QRect region, QImage& out);

// gaussian(image, sigma, Edges::clamp) made a row at a time, for pictures that arrive in
// rows: each row is filtered along itself once, each output row then mixes the 2 reach + 1
// filtered rows about it (edges repeated: the caller passes the first or last row again).
// The weights and integer sums are gaussian()'s own, so up to a deviation of 3, which
// gaussian() blurs at full size, the bytes are the same; above it, those of the blur
// gaussian() makes of a halved copy.
class GaussianRows {
public:
    // Invalid (no weights) above a deviation of 6, which even a halved copy would not blur
    // directly.
    explicit GaussianRows(double sigma);

    bool isValid() const { return !weights_.empty(); }
    int reach() const { return static_cast<int>(weights_.size() / 2); }

    // Row of width pixels filtered along itself: 4 x width sums of 256ths, channel by
    // channel as the bytes are stored.
    void across(const std::uint32_t* row, int width, std::uint16_t* out) const;
    // Output row from rows[0 ... 2 reach] (rows[reach] the row's own), each of 4 x width
    // sums; scratch has room for 4 x width values.
    void down(const std::uint16_t* const* rows, int width, std::uint32_t* scratch, std::uint32_t* out) const;

private:
    std::vector<std::uint16_t> weights_;  // 2 reach + 1, in 256ths, summing to 256
};

// Each pixel averages the picture over radius pixels either way along the direction
// angle (radians, x right, y down), edges clamped; a radius past the picture's diagonal
// counts as the diagonal. radius < 0.5 returns the image.
Image directional(const Image& image, double radius, double angle);

// Each pixel at distance d from centre (pixels, top-left) averages the picture over the
// d * amount / 100 pixels towards the centre, as a zoom during the exposure would (at
// most 63/64 of the way: amounts from about 98 on smear alike); amount <= 0 returns the
// image.
Image zoom(const Image& image, QPointF centre, double amount);

// directional(zoom(image, centre, amount), radius, angle), made in one sweep over the
// picture; either blur is left out where its own call would return the picture. Where the
// line reaches 1.5 pixels or more, the zoom takes its samples up to that far apart along
// the line, which averages them anyway, and so may need fewer passes than zoom alone: the
// picture then stays within a few levels of the two calls in turn.
Image zoomThenDirectional(const Image& image, QPointF centre, double amount, double radius, double angle);

} // namespace Blur
