#pragma once

#include "Platform/Image/Blur.h"
#include "Platform/Image/BlurPaths.h"
#include "Platform/Image/ParallelRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The Gaussian blur's rows, which the blur's stages share (Blur*.cpp only): the fixed-point
// weights, each row filtered along itself and the rows of sums mixed down, on the widest
// path at hand, and the ring of rows that streams a picture through them.
namespace Blur {

using BlurKernels::kRowsAtOnce;

// Above this deviation a half-size copy is blurred instead, as the film look's glow and
// the depth of field blur theirs: the difference stays below what the eye or the encoder
// keeps, and the cost falls by about eight times per halving.
constexpr double kFirstHalvingSigma = 3.0;
// Above this deviation left after a halving, another halving.
constexpr double kMaxDirectSigma = 6.0;

// The deviation above which a picture halved `halvings` times is halved once more.
constexpr double halvingAbove(int halvings)
{
    return halvings == 0 ? kFirstHalvingSigma : kMaxDirectSigma;
}

// OpenCV blurs 8-bit pictures with weights in 256ths: the Gaussian worked out in software
// floating point (the same on every machine), rounded with the error carried along. Each
// row is filtered along itself in exact integers, then the columns, rounded once.
std::vector<std::uint16_t> fixedGaussianWeights(double sigma);

// The outermost weights can round to nothing (one at each end for most deviations, the
// whole tail below about 0.25): they add nothing to any sum, so the kernels leave them out.
int zeroTaps(const std::vector<std::uint16_t>& weights);

// A row of step-byte pixels, its neighbours at hand, filtered along itself: count sums.
void across(const std::uint8_t* bytes, int count, int step, const std::vector<std::uint16_t>& weights,
            std::uint16_t* out);

// Output bytes begin ... count - 1 from the 2 reach + 1 rows of sums about them.
void down(const std::uint16_t* const* rows, int begin, int count, const std::vector<std::uint16_t>& weights,
          std::uint32_t* scratch, std::uint8_t* out);

// down() for kRowsAtOnce output rows at once, from the 2 reach + kRowsAtOnce rows of sums
// about them.
void downRowsAtOnce(const std::uint16_t* const* rows, int begin, int count, const std::vector<std::uint16_t>& weights,
                    std::uint32_t* scratch, std::uint8_t* const* outs);

// work(begin, end) over rows 0...rows: in parallel bands, or at once on this thread for a
// region blurred beside others.
template <class Work>
void inBands(int rows, bool parallel, const Work& work)
{
    if (parallel) {
        ImageThreads::forEachRowBand(rows, work);
    } else {
        work(0, rows);
    }
}

// A thread's rows for BlurredRows: one band of rows at a time per thread.
struct RingRows {
    std::vector<std::uint8_t> padded;
    std::vector<std::uint16_t> ring;
    std::vector<std::uint32_t> scratch;
    std::vector<const std::uint16_t*> taps;
    std::vector<std::uint8_t> spare;
};

// Rows of a picture of width x height pixels (step bytes each) blurred with weights, OpenCV's
// fixed-point Gaussian byte for byte: each picture row is filtered along itself once into a
// ring of the rows of sums about the rows asked for, which mixes them, kRowsAtOnce rows at a
// time. Rows are asked for in increasing order from first. rowOf(k, bytes) writes the
// picture's row k. Outside the picture is its edge repeated (clamp) or 0 (transparent).
template <class RowOf>
class BlurredRows {
public:
    BlurredRows(int width, int height, int step, const std::vector<std::uint16_t>& weights, Edges edges, int first,
                RowOf rowOf)
        : height_(height), step_(step), count_(width * step), reach_(static_cast<int>(weights.size() / 2)),
          slots_(2 * reach_ + kRowsAtOnce), edges_(edges), weights_(weights), rowOf_(rowOf), next_(std::max(0, first - reach_))
    {
        thread_local RingRows own;
        rows_ = &own;
        const auto count = static_cast<std::size_t>(count_);
        rows_->padded.assign(count + 2 * edge(), 0);
        rows_->ring.resize(count * static_cast<std::size_t>(slots_ + 1));
        std::fill_n(zeros(), count, 0);
        rows_->scratch.resize(count);
        rows_->taps.resize(static_cast<std::size_t>(2 * reach_ + kRowsAtOnce));
        rows_->spare.resize(count);
    }

    // Bytes begin ... end - 1 of blurred rows y ... y + count - 1 (count at most kRowsAtOnce),
    // into the same places of outs[0 ... count - 1].
    void rows(int y, int count, int begin, int end, std::uint8_t* const* outs)
    {
        filteredUpTo(y + count - 1 + reach_);
        fillTaps(y, 2 * reach_ + kRowsAtOnce);
        // Rows past count are made into a spare row and not kept: those of the ring they
        // read may not have been filtered yet.
        std::uint8_t* all[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            all[j] = j < count ? outs[j] : rows_->spare.data();
        }
        downRowsAtOnce(rows_->taps.data(), begin, end, weights_, rows_->scratch.data(), all);
    }

private:
    // The picture's rows up to last filtered along themselves into the ring.
    void filteredUpTo(int last)
    {
        for (; next_ <= std::min(last, height_ - 1); ++next_) {
            std::uint8_t* bytes = rows_->padded.data() + edge();
            rowOf_(next_, bytes);
            if (edges_ == Edges::clamp) {
                const std::uint8_t* lastPixel = bytes + count_ - step_;
                for (std::size_t i = 0; i < edge(); ++i) {
                    bytes[static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(edge())] =
                        bytes[i % static_cast<std::size_t>(step_)];
                    bytes[count_ + static_cast<std::ptrdiff_t>(i)] = lastPixel[i % static_cast<std::size_t>(step_)];
                }
            }
            across(bytes, count_, step_, weights_, slot(next_));
        }
    }

    // count rows of sums from reach rows above y on.
    void fillTaps(int y, int count)
    {
        for (int j = 0; j < count; ++j) {
            const int at = y - reach_ + j;
            const bool inside = at >= 0 && at < height_;
            rows_->taps[static_cast<std::size_t>(j)] =
                inside ? slot(at) : edges_ == Edges::clamp ? slot(std::clamp(at, 0, height_ - 1)) : zeros();
        }
    }

    std::size_t edge() const { return static_cast<std::size_t>(reach_) * static_cast<std::size_t>(step_); }
    std::uint16_t* slot(int y) const
    {
        return rows_->ring.data() + static_cast<std::size_t>(count_) * static_cast<std::size_t>(y % slots_);
    }
    std::uint16_t* zeros() const
    {
        return rows_->ring.data() + static_cast<std::size_t>(count_) * static_cast<std::size_t>(slots_);
    }

    int height_;
    int step_;
    int count_;
    int reach_;
    int slots_;  // the ring: the 2 reach + kRowsAtOnce rows about the rows made at once
    Edges edges_;
    const std::vector<std::uint16_t>& weights_;
    RowOf rowOf_;
    int next_;  // the next picture row to filter
    RingRows* rows_;
};

} // namespace Blur
