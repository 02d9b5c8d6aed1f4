#pragma once

#include "Compositor/CinematicRamps.h"
#include "Platform/Image/BlendRows.h"
#include "Platform/Image/BlockReduction.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/FrameRows.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelRows.h"
#include "Platform/Image/ScaleRows.h"

#include <QSize>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The blurs that the depth of field and the film look's glow share (Cinematic*.cpp only), on
// the row scaffolding of CinematicRamps.h.
// Every effect runs on each previewed frame, so each is one pass over the canvas (the film
// look's glow follows its grain a few dozen rows behind, the depth of field's blended rows
// the rows its blur reads) with the per-pixel work in plain loops the compiler turns into
// vector code; blurs run on reduced copies.
namespace CinematicEffects {

using namespace ScaleRows;

// ---------------------------------------------------------------------------------------
// Reduced copies (BlockReduction) and the way back, bilinear about pixel centres.

// The two widened rows that row y of a picture `rows` high, enlarged to `height`, is mixed
// from; wideRow(j, keep) widens row j while keeping row `keep` (-1: none) where it lies.
template <class WideRow>
RowMix enlargedRowMix(int y, int height, int rows, const WideRow& wideRow)
{
    const Tap t = tapOf(y, static_cast<double>(height) / rows, rows);
    const Pixel* lower = wideRow(t.lower, -1);
    if (t.weight == 0 || t.lower == t.upper) {
        return {lower, lower, 0};
    }
    return {lower, wideRow(t.upper, t.lower), t.weight};
}

// A reduced picture enlarged to the full size: across to the full width, then each full
// row mixed from the two widened rows about it. Rows are widened BlockRows at a time.
template <int BlockRows = kBlockRows, int Slot = 13>
class Enlarged {
public:
    Enlarged(const Image& small, QSize size)
        : in_(rowsOf(small)), n_(small.width()), smallHeight_(small.height()), size_(size), token_(newCallToken())
    {
        const int width = size.width();
        if (width != n_ && width != 2 * n_ && width != 4 * n_ && width != 8 * n_) {
            Tap* taps = scratch<Tap, 11>(static_cast<std::size_t>(width));
            const double scale = static_cast<double>(width) / n_;
            for (int x = 0; x < width; ++x) {
                taps[x] = tapOf(x, scale, n_);
            }
            taps_ = taps;
        }
    }

    // Pixels x0 ... x0 + count - 1 of full row y into out.
    void row(int y, int x0, int count, Pixel* out) const
    {
        const RowMix m = mix(y);
        if (m.weight == 0) {
            std::memcpy(out, m.lower + x0, static_cast<std::size_t>(count) * sizeof(Pixel));
            return;
        }
        lerpRows(m.lower + x0, m.upper + x0, m.weight, out, count);
    }

    // The two widened rows full row y is mixed from.
    RowMix mix(int y) const
    {
        return enlargedRowMix(y, size_.height(), smallHeight_, [this](int j, int keep) { return wideRow(j, keep); });
    }

private:
    const Pixel* wideRow(int j, int keep) const
    {
        const int width = size_.width();
        if (width == n_) {
            return in_[j];
        }
        return RowBlocks<Slot, BlockRows>::row(token_, width, smallHeight_, j, keep, [&](int first, int count, Pixel* out) {
            Pixel* padded = scratch<Pixel, 10>(static_cast<std::size_t>(n_) + 2);
            for (int i = 0; i < count; ++i) {
                widenRow(in_[first + i], n_, width, taps_, padded, out + static_cast<std::size_t>(i) * width);
            }
        });
    }

    Rows in_;
    int n_;
    int smallHeight_;
    QSize size_;
    std::uint64_t token_;
    const Tap* taps_ = nullptr;
};

// A blur of sigma over the image at a reduced size: halved while the remaining deviation
// is above three pixels, which keeps the result the same to the eye.
struct ReducedBlur {
    Image small;  // the blurred picture at the reduced size
    int factor = 1;
};

// A blur made on a copy reduced by factor down and across across, with the deviations
// sigma down and sigmaAcross across there.
struct Reduction {
    int factor = 1;
    int across = 1;
    double sigma = 0;
    double sigmaAcross = 0;
};

inline Reduction reductionFor(QSize size, double sigma)
{
    int factor = 1;
    while (sigma / factor > 3 && factor < 16 && size.width() / (2 * factor) >= 8 && size.height() / (2 * factor) >= 8) {
        factor *= 2;
    }
    return {factor, factor, sigma / factor, sigma / factor};
}

// Gaussian rows of their own deviation across and down.
struct TwoWayBlur {
    explicit TwoWayBlur(const Reduction& r) : acrossRows(r.sigmaAcross), downRows(r.sigma) {}

    bool isValid() const { return acrossRows.isValid() && downRows.isValid(); }
    int reach() const { return downRows.reach(); }

    Blur::GaussianRows acrossRows;
    Blur::GaussianRows downRows;
};

// ---------------------------------------------------------------------------------------
// The film look's glow made while the grain pass runs: each reduced row is blurred across
// as it is made, each blurred row as soon as the rows below it that it reads exist, and
// each canvas row screened as soon as its two blurred rows do, a few dozen rows behind the
// grain while it is still in cache.

// Reduced rows filtered across, kept for the output rows that read them.
class AcrossRing {
public:
    AcrossRing(const TwoWayBlur& blur, int width, int rowCount)
        : blur_(blur), width_(width), rowCount_(rowCount), slots_(2 * blur.reach() + 1),
          size_(4 * static_cast<std::size_t>(width))
    {
        const auto rows = static_cast<std::size_t>(slots_);
        data_ = scratch<std::uint16_t, 16>(rows * size_);
        taps_ = scratch<const std::uint16_t*, 0>(rows);
        sums_ = scratch<std::uint32_t, 17>(size_);
    }

    void push(int j, const Pixel* row) { blur_.acrossRows.across(row, width_, slot(j)); }

    // Blurred row b; rows b - reach ... b + reach (within the picture) were pushed last.
    void down(int b, Pixel* out)
    {
        const int reach = blur_.reach();
        for (int t = -reach; t <= reach; ++t) {
            taps_[t + reach] = slot(std::clamp(b + t, 0, rowCount_ - 1));
        }
        blur_.downRows.down(taps_, width_, sums_, out);
    }

private:
    std::uint16_t* slot(int j) { return data_ + static_cast<std::size_t>(j % slots_) * size_; }

    const TwoWayBlur& blur_;
    int width_;
    int rowCount_;
    int slots_;
    std::size_t size_;
    std::uint16_t* data_;
    const std::uint16_t** taps_;
    std::uint32_t* sums_;
};

// Rows b of begin ... end - 1 for which wanted(b), blurred from the rows of in into out.
template <class Wanted>
void blurRowsWhere(const TwoWayBlur& blur, Rows in, Rows out, QSize size, int begin, int end, Wanted wanted)
{
    const int rows = size.height();
    const int reach = blur.reach();
    AcrossRing ring(blur, size.width(), rows);
    int pushed = -1;  // the last row pushed: the ring holds the 2 reach rows before it too
    for (int b = begin; b < end; ++b) {
        if (!wanted(b)) {
            continue;
        }
        const int first = pushed >= b - reach ? pushed + 1 : std::max(0, b - reach);
        const int last = std::min(rows - 1, b + reach);
        for (int j = first; j <= last; ++j) {
            ring.push(j, in[j]);
        }
        pushed = std::max(pushed, last);
        ring.down(b, out[b]);
    }
}

// reduce(r) gives the image reduced as r says.
template <class Reduce>
ReducedBlur reducedBlur(const Reduction& r, Reduce reduce)
{
    const int factor = r.factor;
    const Image small = reduce(r);
    if (small.isNull()) {
        return {};
    }
    const TwoWayBlur blur(r);
    if (!blur.isValid()) {
        // Only copies reduced alike both ways come this far.
        return {Blur::gaussian(small, r.sigma, Blur::Edges::clamp), factor};
    }
    Image blurred = Image::uninitialized(small.size());
    if (blurred.isNull()) {
        return {};
    }
    const Rows in = rowsOf(small);
    const Rows out = rowsOf(blurred);
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) {
        blurRowsWhere(blur, in, out, small.size(), begin, end, [](int) { return true; });
    });
    return {std::move(blurred), factor};
}

struct StreamedGlow {
    QSize size;             // the canvas
    int factor;             // reduction
    Rows reduced;           // highlights reduced by factor
    Rows blurred;           // the same blurred
    QSize smallSize;
    const TwoWayBlur& blur;

    // The blurred rows canvas row y is mixed from, as Enlarged::mix asks for them.
    std::pair<int, int> glowRowsOf(int y) const
    {
        const Tap t = tapOf(y, static_cast<double>(size.height()) / smallSize.height(), smallSize.height());
        return {t.lower, t.weight == 0 ? t.lower : t.upper};
    }
};

// Bands of reduced rows: a band blurs the rows whose reach stays inside it (or meets the
// picture's edge) and screens the canvas rows mixed from those alone. The rows by a seam
// between two bands are done by whichever of the two finishes second, straight after its
// own rows and without another round of bands; finish() does those of seams between bands
// too thin for that, once every band has made its reduced rows.
template <class MakeSums, class ScreenRow>
class GlowPass {
public:
    GlowPass(const StreamedGlow& glow, MakeSums makeSums, ScreenRow screenRow)
        : g_(glow), makeSums_(makeSums), screenRow_(screenRow),
          blurredInBand_(static_cast<std::size_t>(glow.smallSize.height()), 0),
          screenedInBand_(static_cast<std::size_t>(glow.size.height()), 0),
          bandsDone_(static_cast<std::size_t>(glow.smallSize.height())),
          lowerBegin_(static_cast<std::size_t>(glow.smallSize.height()), 0),
          upperEnd_(static_cast<std::size_t>(glow.smallSize.height()), 0)
    {
    }

    void band(int begin, int end)
    {
        const int rows = g_.smallSize.height();
        const int reach = g_.blur.reach();
        const int height = g_.size.height();
        const int factor = g_.factor;
        const int firstOwn = begin == 0 ? 0 : begin + reach;
        const int endOwn = end == rows ? rows : end - reach;
        AcrossRing ring(g_.blur, g_.smallSize.width(), rows);
        auto sums = makeSums_();
        int nextBlurred = std::max(firstOwn, begin);
        int nextScreened = begin * factor;
        const int lastCanvas = std::min(height, end * factor);
        for (int j = begin; j < end; ++j) {
            BlockReduction::reduceRow(sums, j, g_.size, factor, g_.reduced[j]);
            ring.push(j, g_.reduced[j]);
            while (nextBlurred < endOwn && std::min(nextBlurred + reach, rows - 1) <= j) {
                ring.down(nextBlurred, g_.blurred[nextBlurred]);
                blurredInBand_[static_cast<std::size_t>(nextBlurred)] = 1;
                ++nextBlurred;
            }
            const int grained = std::min(height, (j + 1) * factor);
            while (nextScreened < lastCanvas) {
                const auto [top, bottom] = g_.glowRowsOf(nextScreened);
                if (top < firstOwn) {
                    ++nextScreened;  // by the seam above: finish()
                    continue;
                }
                if (bottom >= endOwn) {
                    nextScreened = lastCanvas;  // by the seam below
                    break;
                }
                if (bottom >= nextBlurred || nextScreened >= grained) {
                    break;
                }
                screenRow_(nextScreened);
                screenedInBand_[static_cast<std::size_t>(nextScreened)] = 1;
                ++nextScreened;
            }
        }
        // The band's side of each of its seams, written before its arrival there.
        if (begin > 0) {
            upperEnd_[static_cast<std::size_t>(begin)] = end;
            arriveAtSeam(begin);
        }
        if (end < rows) {
            lowerBegin_[static_cast<std::size_t>(end)] = begin;
            arriveAtSeam(end);
        }
    }

    // The rows by the seams: blurred rows first (a canvas row may read one of the next
    // band's), then the canvas rows.
    void finish()
    {
        if (std::find(screenedInBand_.begin(), screenedInBand_.end(), 0) == screenedInBand_.end()) {
            return;
        }
        const int rows = g_.smallSize.height();
        ImageThreads::forEachRowBand(rows, [&](int begin, int end) {
            blurRowsWhere(g_.blur, g_.reduced, g_.blurred, g_.smallSize, begin, end,
                          [&](int b) { return blurredInBand_[static_cast<std::size_t>(b)] == 0; });
        });
        ImageThreads::forEachRowBand(g_.size.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (screenedInBand_[static_cast<std::size_t>(y)] == 0) {
                    screenRow_(y);
                }
            }
        });
    }

private:
    // The second band to arrive at the seam before reduced row e does its rows.
    void arriveAtSeam(int e)
    {
        if (bandsDone_[static_cast<std::size_t>(e)].fetch_add(1, std::memory_order_acq_rel) == 1) {
            seam(e);
        }
    }

    // The seam before reduced row e, between the bands [lowerBegin, e) and [e, upperEnd), both
    // done: its blurred rows e - reach ... e + reach - 1 read reduced rows of these two bands
    // alone, and the canvas rows left beside it read those and the rows next to them, which
    // the bands blurred. Where each band is 2 reach + 4 rows or more, no other seam's rows
    // come within the canvas rows looked at, so seams on other threads never meet.
    void seam(int e)
    {
        const int reach = g_.blur.reach();
        const int margin = 2 * reach + 4;
        const int lowerBegin = lowerBegin_[static_cast<std::size_t>(e)];
        const int upperEnd = upperEnd_[static_cast<std::size_t>(e)];
        if (e - lowerBegin < margin || upperEnd - e < margin) {
            return;  // to finish()
        }
        blurRowsWhere(g_.blur, g_.reduced, g_.blurred, g_.smallSize, e - reach, e + reach,
                      [&](int b) { return blurredInBand_[static_cast<std::size_t>(b)] == 0; });
        std::fill(blurredInBand_.begin() + (e - reach), blurredInBand_.begin() + (e + reach), 1);
        const int last = std::min(g_.size.height(), (e + reach + 2) * g_.factor);
        for (int y = (e - reach - 2) * g_.factor; y < last; ++y) {
            if (screenedInBand_[static_cast<std::size_t>(y)] == 0) {
                screenRow_(y);
                screenedInBand_[static_cast<std::size_t>(y)] = 1;
            }
        }
    }

    const StreamedGlow& g_;
    MakeSums makeSums_;
    ScreenRow screenRow_;
    std::vector<char> blurredInBand_;
    std::vector<char> screenedInBand_;
    // Per reduced row where a band begins: how many of the two bands beside it are done,
    // where the band above it begins and where the band below it ends.
    std::vector<std::atomic<int>> bandsDone_;
    std::vector<int> lowerBegin_;
    std::vector<int> upperEnd_;
};

// A blur of sigma over the picture that makeSums() reduces (a band's sums, as
// BlockReduction::reduced asks for them), made band by band as the reduced rows are: each
// canvas row y is handed to row(y, blurredRows) as soon as the blurred rows it is enlarged
// from exist, while the canvas rows just reduced are still in cache. False, with nothing
// done, where the blur cannot be streamed or its bitmaps not made.
template <class MakeSums, class Row>
bool streamedBlur(QSize size, const Reduction& r, MakeSums makeSums, Row row)
{
    const int factor = r.factor;
    const TwoWayBlur blur(r);
    if (!blur.isValid()) {
        return false;
    }
    const QSize small = BlockReduction::reducedSize(size, r.across, factor);
    const Image reducedImage = Image::uninitialized(small);
    const Image blurredImage = Image::uninitialized(small);
    if (reducedImage.isNull() || blurredImage.isNull()) {
        return false;
    }
    const Enlarged<1, 19> blurredRows(blurredImage, size);
    const StreamedGlow glow{size, factor, rowsOf(reducedImage), rowsOf(blurredImage), small, blur};
    GlowPass pass(glow, makeSums, [&](int y) { row(y, blurredRows); });
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) { pass.band(begin, end); });
    pass.finish();
    return true;
}

} // namespace CinematicEffects
