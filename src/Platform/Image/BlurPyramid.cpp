#include "Platform/Image/BlurPyramid.h"

#include "Platform/Image/BlurLoops.h"
#include "Platform/Image/BlurPaths.h"
#include "Platform/Image/ParallelRows.h"
#include "Support/ProcessorFeatures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Blur {
namespace {

using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

cv::Mat view(const Image& image)
{
    const QImage& q = image.qimage();
    return {q.height(), q.width(), CV_8UC4, const_cast<uchar*>(q.constBits()), static_cast<std::size_t>(q.bytesPerLine())};
}

cv::Mat greyView(const QImage& grey)
{
    return {grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
            static_cast<std::size_t>(grey.bytesPerLine())};
}

// source blurred with weights into out (the same size and pixels of 1 or 4 bytes), rows in
// parallel bands.
void separableInto(const cv::Mat& source, cv::Mat& out, const std::vector<std::uint16_t>& weights, Edges edges)
{
    const int step = static_cast<int>(source.elemSize());
    const auto count = static_cast<std::size_t>(source.cols) * static_cast<std::size_t>(step);
    ImageThreads::forEachRowBand(source.rows, [&](int begin, int end) {
        BlurredRows rows(source.cols, source.rows, step, weights, edges, begin,
                         [&](int y, std::uint8_t* bytes) { std::copy_n(source.ptr<std::uint8_t>(y), count, bytes); });
        for (int y = begin; y < end; y += kRowsAtOnce) {
            const int block = std::min(kRowsAtOnce, end - y);
            std::uint8_t* outs[kRowsAtOnce];
            for (int j = 0; j < block; ++j) {
                outs[j] = out.ptr<std::uint8_t>(y + j);
            }
            rows.rows(y, block, 0, static_cast<int>(count), outs);
        }
    });
}

void doubledInto(const cv::Mat& small, cv::Mat& out)
{
    const int step = static_cast<int>(small.elemSize());
    ImageThreads::forEachRowBand(2 * small.rows, [&](int begin, int end) {
        doubledRows(
            small.cols, small.rows, step, begin, end, [&](int y) { return small.ptr<std::uint8_t>(y); },
            [&](int y) { return out.ptr<std::uint8_t>(y); }, [](int, const std::uint8_t*) {});
    });
}

template <class Halve, class Made>
void halvedBlurDoubled(int step, QSize half, QRect kept, const std::vector<std::uint16_t>& weights, Edges edges,
                       int first, int last, bool parallel, Halve halve, Made made)
{
    halvedBlurDoubledInto(step, half, kept, weights, edges, first, last, parallel, halve,
                          [](int, std::uint8_t* own) { return own; }, made);
}

// source blurred into out (one size and type), through halvings halved copies. Works
// channel by channel, so a grey picture gets each colour channel's bytes.
void blurInto(const cv::Mat& source, cv::Mat& out, double sigma, Edges edges, int halvings)
{
    cv::Mat working = source;
    double remaining = sigma;
    for (int i = 0; i < halvings; ++i) {
        cv::Mat half;
        cv::resize(working, half, cv::Size((working.cols + 1) / 2, (working.rows + 1) / 2), 0, 0, cv::INTER_AREA);
        working = half;
        remaining /= 2;
    }
    const std::vector<std::uint16_t> weights = fixedGaussianWeights(remaining);
    if (working.size() == out.size()) {
        separableInto(working, out, weights, edges);
    } else {
        cv::Mat blurred(working.size(), working.type());
        separableInto(working, blurred, weights, edges);
        if (out.cols == 2 * blurred.cols && out.rows == 2 * blurred.rows) {
            doubledInto(blurred, out);
        } else {
            cv::resize(blurred, out, out.size(), 0, 0, cv::INTER_LINEAR);
        }
    }
}

void blurInto(const cv::Mat& source, cv::Mat& out, double sigma, Edges edges)
{
    blurInto(source, out, sigma, edges, halvingsFor(source.cols, source.rows, sigma));
}

} // namespace

// A row of step-byte pixels (1 or 4) enlarged to twice its width as BlurLoops::widenedRow
// makes it, on the widest path at hand.
void widenedRow(int step, const std::uint8_t* in, int width, std::int16_t* out)
{
    if (step == 4 && hasAvx512()) {
        BlurLoops::widenedRow<4>(in, width, out, BlurAvx512::widenedPairs(in, width, out + 4));
    } else if (hasAvx2()) {
        BlurAvx2::widenedRow(step, in, width, out);
    } else if (step == 4) {
        BlurLoops::widenedRow<4>(in, width, out);
    } else {
        BlurLoops::widenedRow<1>(in, width, out);
    }
}

// count channels of an output row mixed from two widened rows as BlurLoops::mixedRows does.
void mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
               std::uint8_t* out)
{
    if (hasAvx512()) {
        const int done = BlurAvx512::mixedRows(near, far, nearWeight, farWeight, count, out);
        BlurLoops::mixedRows(near, far, nearWeight, farWeight, done, count, out);
    } else if (hasAvx2()) {
        BlurAvx2::mixedRows(near, far, nearWeight, farWeight, count, out);
    } else {
        BlurLoops::mixedRows(near, far, nearWeight, farWeight, 0, count, out);
    }
}

// The small row of doubledRows' first output row: the one before its nearest.
int firstSmallRow(int first, int height)
{
    return std::clamp(first / 2 - 1, 0, height - 1);
}

// How many times a picture of cols x rows is halved before a blur of sigma: until the
// deviation left is small or the copy gets tiny.
int halvingsFor(int cols, int rows, double sigma)
{
    int halvings = 0;
    for (double remaining = sigma; remaining > halvingAbove(halvings) && cols >= 8 && rows >= 8; remaining /= 2) {
        cols = (cols + 1) / 2;
        rows = (rows + 1) / 2;
        ++halvings;
    }
    return halvings;
}

void blurInto(const Image& source, Image& out, double sigma, Edges edges, int halvings)
{
    cv::Mat target = view(out);
    blurInto(view(source), target, sigma, edges, halvings);
}

// The output pixels of a halved row pair of 4-byte pixels made on the widest paths at hand,
// in whole blocks from the first; returns how many.
int halvedBlocks(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    int done = hasAvx512() ? BlurAvx512::halvedRow(upper, lower, pixels, out) : 0;
    if (hasAvx2()) {
        done += BlurAvx2::halvedRow(upper + 8 * done, lower + 8 * done, pixels - done, out + 4 * done);
    }
    return done;
}

// A row pair of 4-byte pixels halved: each output byte the mean of its channel in two
// neighbours of both rows, rounded half up, as OpenCV's exact area halving makes it.
void halvedRow(const std::uint8_t* upper, const std::uint8_t* lower, int begin, int pixels, std::uint8_t* out)
{
    for (int x = begin; x < pixels; ++x) {
        for (int c = 0; c < 4; ++c) {
            const int k = 8 * x + c;
            out[4 * x + c] = static_cast<std::uint8_t>((upper[k] + upper[k + 4] + lower[k] + lower[k + 4] + 2) >> 2);
        }
    }
}

// A row pair of one-byte pixels halved as BlurLoops::halvedGreyRow does.
void halvedGreyRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    if (hasAvx2()) {
        BlurAvx2::halvedGreyRow(upper, lower, pixels, out);
    } else {
        BlurLoops::halvedGreyRow(upper, lower, pixels, out);
    }
}

// [first, last) of one axis of length size that a blur of the part [low, high) can reach:
// grown by the blur's reach and one more pixel for the enlargement, at the size the blur
// is made, on the grid of the halved copies. Where the axis does not halve exactly, the
// halved copies weigh each pixel by where it lies, so the whole axis is taken.
std::pair<int, int> reachedSpan(int low, int high, int size, int halvings, int reach)
{
    const int unit = 1 << halvings;
    if (size % unit != 0) {
        return {0, size};
    }
    const int first = std::max(low / unit - reach - 1, 0);
    const int last = std::min((high - 1) / unit + reach + 2, size / unit);
    return {first * unit, last * unit};
}

// reachedSpan across and down: a rectangle of size's grid.
QRect reachedRect(QRect area, QSize size, int halvings, int reach)
{
    const auto [left, right] = reachedSpan(area.left(), area.right() + 1, size.width(), halvings, reach);
    const auto [top, bottom] = reachedSpan(area.top(), area.bottom() + 1, size.height(), halvings, reach);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// r on the grid of size's first halving, halved.
QRect halvedRect(QRect r)
{
    return QRect(r.x() / 2, r.y() / 2, r.width() / 2, r.height() / 2);
}

// A row of width 4-byte pixels enlarged to four times its width, in widenedRow's sixteenths
// as cv::resize places bilinear pixels: output pixel 4k + p weighs pixel k 5/8 (p = 0, 3) or
// 7/8 (p = 1, 2) and its neighbour before (p = 0, 1) or after (p = 2, 3) the rest, an edge
// pixel standing for the one past it.
void quadrupledRow(const std::uint8_t* in, int width, std::int16_t* __restrict out)
{
    const auto pixel = [&](int k) {
        const std::uint8_t* own = in + 4 * k;
        const std::uint8_t* before = in + 4 * std::max(k - 1, 0);
        const std::uint8_t* after = in + 4 * std::min(k + 1, width - 1);
        std::int16_t* o = out + 16 * k;
        for (int c = 0; c < 4; ++c) {
            o[c] = static_cast<std::int16_t>(16 * (5 * own[c] + 3 * before[c]));
            o[4 + c] = static_cast<std::int16_t>(16 * (7 * own[c] + before[c]));
            o[8 + c] = static_cast<std::int16_t>(16 * (7 * own[c] + after[c]));
            o[12 + c] = static_cast<std::int16_t>(16 * (5 * own[c] + 3 * after[c]));
        }
    };
    pixel(0);
    for (int k = hasAvx2() ? BlurAvx2::quadrupledRow(in, width, out) : 1; k < width; ++k) {
        pixel(k);
    }
}

Image gaussian(const Image& image, double sigma, Edges edges)
{
    if (image.isNull() || !(sigma > 0)) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    try {
        cv::Mat out = view(result);
        blurInto(view(image), out, sigma, edges);
    } catch (const std::exception&) {
        return image;
    }
    return result;
}

Image halved(const Image& image)
{
    const QSize size(image.width() / 2, image.height() / 2);
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    Image result = Image::uninitialized(size);
    if (result.isNull()) {
        return {};
    }
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            halvedRow(image.row(2 * k), image.row(2 * k + 1), size.width(), result.row(k));
        }
    });
    return result;
}

void halvedRow(const std::uint32_t* upper, const std::uint32_t* lower, int pixels, std::uint32_t* out)
{
    const auto* u = reinterpret_cast<const std::uint8_t*>(upper);
    const auto* l = reinterpret_cast<const std::uint8_t*>(lower);
    auto* o = reinterpret_cast<std::uint8_t*>(out);
    halvedRow(u, l, halvedBlocks(u, l, pixels, o), pixels, o);
}

int reach(double sigma)
{
    if (!(sigma > 0)) {
        return 0;
    }
    int halvings = 0;
    double remaining = sigma;
    while (remaining > halvingAbove(halvings)) {
        remaining /= 2;
        ++halvings;
    }
    int pixels = static_cast<int>(std::ceil(3 * remaining));  // fixedGaussianWeights' half width
    // Halving takes two pixels for one, and both it and the enlargement reach one more.
    for (int i = 0; i < halvings; ++i) {
        pixels = 2 * pixels + 3;
    }
    return pixels;
}

namespace {

// fixedGaussianWeights for the last deviation asked for on this thread: a region blur is
// asked for one deviation many times a frame.
const std::vector<std::uint16_t>& keptWeights(double sigma)
{
    thread_local double keptSigma = 0;
    thread_local std::vector<std::uint16_t> kept;
    if (kept.empty() || keptSigma != sigma) {
        kept = fixedGaussianWeights(sigma);
        keptSigma = sigma;
    }
    return kept;
}

} // namespace

bool gaussianGreyInto(const QImage& grey, double sigma, Edges edges, QRect region, QImage& out)
{
    region = region.intersected(grey.rect());
    if (grey.format() != QImage::Format_Grayscale8 || out.size() != grey.size() ||
        out.format() != QImage::Format_Grayscale8) {
        return false;
    }
    if (region.isEmpty()) {
        return true;
    }
    const bool halvesOnce = sigma > halvingAbove(0) && sigma / 2 <= halvingAbove(1) && grey.width() >= 8 &&
                            grey.height() >= 8 && grey.width() % 2 == 0 && grey.height() % 2 == 0;
    try {
        if (halvesOnce) {
            // The halved pixels under the region and one more either way (the enlargement's
            // neighbours) are kept, blurred from those within the blur's reach of them.
            const std::vector<std::uint16_t>& weights = keptWeights(sigma / 2);
            const QRect read = halvedRect(reachedRect(region, grey.size(), 1, static_cast<int>(weights.size() / 2)));
            const QRect kept = halvedRect(reachedRect(region, grey.size(), 1, 0));
            const QPoint origin = 2 * kept.topLeft();
            halvedBlurDoubled(
                1, read.size(), kept.translated(-read.topLeft()), weights, edges, region.top() - origin.y(),
                region.bottom() + 1 - origin.y(), false,
                [&](int k, std::uint8_t* bytes) {
                    const int y = 2 * (read.top() + k);
                    halvedGreyRow(grey.constScanLine(y) + 2 * read.left(), grey.constScanLine(y + 1) + 2 * read.left(),
                                  read.width(), bytes);
                },
                [&](int y, const std::uint8_t* row) {
                    std::copy_n(row + (region.left() - origin.x()), region.width(),
                                out.scanLine(origin.y() + y) + region.left());
                });
            return true;
        }
        const QImage whole = gaussianGrey(grey, sigma, edges);
        for (int y = region.top(); y <= region.bottom(); ++y) {
            std::copy_n(whole.constScanLine(y) + region.left(), region.width(), out.scanLine(y) + region.left());
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

QImage gaussianGrey(const QImage& grey, double sigma, Edges edges)
{
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8 || !(sigma > 0)) {
        return grey;
    }
    QImage result(grey.size(), QImage::Format_Grayscale8);
    if (result.isNull()) {
        return grey;
    }
    try {
        cv::Mat out(result.height(), result.width(), CV_8UC1, result.bits(), static_cast<std::size_t>(result.bytesPerLine()));
        blurInto(greyView(grey), out, sigma, edges);
    } catch (const std::exception&) {
        return grey;
    }
    return result;
}

} // namespace Blur
