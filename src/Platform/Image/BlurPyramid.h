#pragma once

#include "Platform/Image/BlurRows.h"

#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The blur's resampling pyramid, which the blur's stages share (Blur*.cpp only): pictures
// halved before a large blur and enlarged again after it, a row at a time where a caller
// streams them.
namespace Blur {

// A row of step-byte pixels (1 or 4) enlarged to twice its width as BlurLoops::widenedRow
// makes it, on the widest path at hand.
void widenedRow(int step, const std::uint8_t* in, int width, std::int16_t* out);

// count channels of an output row mixed from two widened rows as BlurLoops::mixedRows does.
void mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
               std::uint8_t* out);

// Rows first ... last - 1 of a small picture of height rows enlarged to Factor (2 or 4) times
// its size, cv::resize's bilinear bytes: widen(small, sums) makes a small row of count sums
// across, smallRow(j) gives the small picture's row j (asked for in increasing order, save
// one step back, and used at once), row y is made into rowOf(y) (bytes), then handed to
// made(y, row).
template <int Factor, class Widen, class SmallRow, class RowOf, class Made>
void enlargedRows(std::size_t count, int height, int first, int last, Widen widen, SmallRow smallRow, RowOf rowOf,
                  Made made)
{
    static_assert(Factor == 2 || Factor == 4);
    thread_local std::vector<std::int16_t> sums;
    sums.resize(2 * count);
    std::int16_t* rows[2] = {sums.data(), sums.data() + count};
    int held[2] = {-1, -1};
    const auto widened = [&](int y) {
        const int slot = y % 2;
        if (held[slot] != y) {
            widen(smallRow(y), rows[slot]);
            held[slot] = y;
        }
        return rows[slot];
    };
    for (int y = first; y < last; ++y) {
        const int nearest = y / Factor;
        const int phase = y % Factor;
        std::uint8_t* row = rowOf(y);
        const int other = std::clamp(phase < Factor / 2 ? nearest - 1 : nearest + 1, 0, height - 1);
        // The nearest row weighs 3/4 when doubling; 5/8 or 7/8 when quadrupling, in 2048ths.
        const int nearWeight = Factor == 2 ? 1536 : phase == 0 || phase == 3 ? 1280 : 1792;
        mixedRows(widened(nearest), widened(other), nearWeight, 2048 - nearWeight, static_cast<int>(count), row);
        made(y, row);
    }
}

// Rows first ... last - 1 of a small picture of width x height pixels (step bytes each)
// enlarged to exactly twice its size, as enlargedRows makes them.
template <class SmallRow, class RowOf, class Made>
void doubledRows(int width, int height, int step, int first, int last, SmallRow smallRow, RowOf rowOf, Made made)
{
    enlargedRows<2>(
        static_cast<std::size_t>(2 * width * step), height, first, last,
        [&](const std::uint8_t* small, std::int16_t* sums) { widenedRow(step, small, width, sums); }, smallRow, rowOf,
        made);
}

// The small row of doubledRows' first output row: the one before its nearest.
int firstSmallRow(int first, int height);

// A picture halved, blurred with weights and the part kept of it enlarged to twice its size
// again, as blurInto makes it through one halving, without storing the halved or the blurred
// picture: a band of output rows at a time, each halved row filtered along itself as it is
// made, each blurred row enlarged as it is made. The halved picture has half's size, its
// row k made by halve(k, bytes) (step bytes a pixel); kept lies in it; output rows first ...
// last - 1 of the enlarged kept part are handed to made(y, row), in parallel bands unless
// not parallel. Row y is made at into(y, own): own, a row of the band's, or any other place
// of as many bytes.
template <class Halve, class Into, class Made>
void halvedBlurDoubledInto(int step, QSize half, QRect kept, const std::vector<std::uint16_t>& weights, Edges edges,
                           int first, int last, bool parallel, Halve halve, Into into, Made made)
{
    const int begin = kept.left() * step;
    const int end = (kept.right() + 1) * step;
    const auto width = static_cast<std::size_t>(half.width() * step);
    inBands(last - first, parallel, [&](int bandBegin, int bandEnd) {
        // Blurred rows are made kRowsAtOnce at a time from held on, from the band's first on.
        thread_local std::vector<std::uint8_t> blurred;
        thread_local std::vector<std::uint8_t> doubled;
        blurred.resize(kRowsAtOnce * width);
        doubled.resize(static_cast<std::size_t>(2 * kept.width() * step));
        std::uint8_t* block[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            block[j] = blurred.data() + static_cast<std::size_t>(j) * width;
        }
        const int from = first + bandBegin;
        const int firstSmall = firstSmallRow(from, kept.height());
        int held = -kRowsAtOnce;
        BlurredRows rows(half.width(), half.height(), step, weights, edges, kept.top() + firstSmall, halve);
        doubledRows(
            kept.width(), kept.height(), step, from, first + bandEnd,
            [&](int y) {
                if (y < held || y >= held + kRowsAtOnce) {
                    held = held < 0 ? firstSmall : y;
                    rows.rows(kept.top() + held, std::min(kRowsAtOnce, kept.height() - held), begin, end, block);
                }
                return block[y - held] + begin;
            },
            [&](int y) { return into(y, doubled.data()); }, made);
    });
}

// How many times a picture of cols x rows is halved before a blur of sigma: until the
// deviation left is small or the copy gets tiny.
int halvingsFor(int cols, int rows, double sigma);

// source blurred into out (one size and type), through halvings halved copies. Works
// channel by channel, so a grey picture gets each colour channel's bytes.
void blurInto(const Image& source, Image& out, double sigma, Edges edges, int halvings);

// The output pixels of a halved row pair of 4-byte pixels made on the widest paths at hand,
// in whole blocks from the first; returns how many.
int halvedBlocks(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out);

// A row pair of 4-byte pixels halved: each output byte the mean of its channel in two
// neighbours of both rows, rounded half up, as OpenCV's exact area halving makes it.
void halvedRow(const std::uint8_t* upper, const std::uint8_t* lower, int begin, int pixels, std::uint8_t* out);

// A row pair of one-byte pixels halved as BlurLoops::halvedGreyRow does.
void halvedGreyRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out);

// [first, last) of one axis of length size that a blur of the part [low, high) can reach:
// grown by the blur's reach and one more pixel for the enlargement, at the size the blur
// is made, on the grid of the halved copies. Where the axis does not halve exactly, the
// halved copies weigh each pixel by where it lies, so the whole axis is taken.
std::pair<int, int> reachedSpan(int low, int high, int size, int halvings, int reach);

// reachedSpan across and down: a rectangle of size's grid.
QRect reachedRect(QRect area, QSize size, int halvings, int reach);

// r on the grid of size's first halving, halved.
QRect halvedRect(QRect r);

// A row of width 4-byte pixels enlarged to four times its width, in widenedRow's sixteenths
// as cv::resize places bilinear pixels: output pixel 4k + p weighs pixel k 5/8 (p = 0, 3) or
// 7/8 (p = 1, 2) and its neighbour before (p = 0, 1) or after (p = 2, 3) the rest, an edge
// pixel standing for the one past it.
void quadrupledRow(const std::uint8_t* in, int width, std::int16_t* out);

// Rows first ... last - 1 of a small picture of width x height 4-byte pixels enlarged to
// four times its size, placed as quadrupledRow places them across, as enlargedRows makes them.
template <class SmallRow, class RowOf, class Made>
void quadrupledRows(int width, int height, int first, int last, SmallRow smallRow, RowOf rowOf, Made made)
{
    enlargedRows<4>(
        static_cast<std::size_t>(16 * width), height, first, last,
        [&](const std::uint8_t* small, std::int16_t* sums) { quadrupledRow(small, width, sums); }, smallRow, rowOf,
        made);
}

} // namespace Blur
