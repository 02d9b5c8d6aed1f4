#include "Compositor/CinematicEffects.h"

#include "Compositor/CinematicBlurs.h"
#include "Platform/Image/BlockReduction.h"
#include "Platform/Image/FrameRows.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/ScaleRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace CinematicEffects {
namespace {

// The film look's glow, the blur of highlights alone, may lose more detail across than
// down: its copy is reduced twice as much across wherever more than a pixel and a half of
// deviation would be left there, which halves the reduced rows' work and keeps the
// vertical detail that thin lines of text need.
Reduction glowReductionFor(QSize size, double sigma)
{
    Reduction r = reductionFor(size, sigma);
    if (r.across < 8 && r.sigma <= 3 && r.sigmaAcross > 1.5 && size.width() / (2 * r.across) >= 8) {
        r.across *= 2;
        r.sigmaAcross = sigma / r.across;
    }
    return r;
}

// Film grain's noise, each channel spread around mid grey.
void spreadAroundGrey(Image& noise, float g)
{
    noise.detach();
    const Rows rows = rowsOf(noise);
    ImageThreads::forEachRowBand(noise.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            spreadRow(rows[y], noise.width(), g);
        }
    });
}

// Film grain: opaque noise of grains grain pixels across, each channel spread around mid
// grey, enlarged to the canvas. The coarse rows are made when first asked for and widened
// across; a width that is not 1, 2 or 4 times the coarse one is enlarged whole up front.
class Grain {
public:
    Grain(QSize size, double grainSize, double intensity, std::uint32_t seed)
        : size_(size), seed_(seed), spread_(static_cast<float>(0.3 * intensity)), token_(newCallToken())
    {
        const double grain = std::max(grainSize, 1.0);
        coarse_ = QSize(std::max(1, static_cast<int>(std::ceil(size.width() / grain))),
                        std::max(1, static_cast<int>(std::ceil(size.height() / grain))));
        const int width = size.width();
        const int n = coarse_.width();
        if (width == n || width == 2 * n || width == 4 * n) {
            return;
        }
        Image noise = Image::uninitialized(coarse_);
        if (noise.isNull()) {
            valid_ = false;
            return;
        }
        const Rows rows = rowsOf(noise);
        ImageThreads::forEachRowBand(coarse_.height(), [&](int begin, int end) {
            Generators::laneNoiseRows(seed, coarse_.width(), begin, end - begin, rows[begin],
                                      rows.stride / static_cast<std::ptrdiff_t>(sizeof(Pixel)));
        });
        // Centred on mid grey, which overlay leaves unchanged, so grain adds texture
        // without darkening the picture.
        spreadAroundGrey(noise, spread_);
        whole_ = noise.resized(QSize(width, coarse_.height()));
        valid_ = !whole_.isNull();
    }

    bool isValid() const { return valid_; }

    // The two widened noise rows the grain of canvas row y is mixed from.
    RowMix mix(int y) const
    {
        return enlargedRowMix(y, size_.height(), coarse_.height(), [this](int j, int keep) { return wideRow(j, keep); });
    }

private:
    const Pixel* wideRow(int j, int keep) const
    {
        if (!whole_.isNull()) {
            return rowsOf(whole_)[j];
        }
        const int width = size_.width();
        return RowBlocks<12>::row(token_, width, coarse_.height(), j, keep, [&](int first, int count, Pixel* out) {
            const int n = coarse_.width();
            const auto stride = static_cast<std::ptrdiff_t>(n) + 2;
            Pixel* padded = scratch<Pixel, 14>(static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(stride));
            Generators::laneNoiseRows(seed_, n, first, count, padded + 1, stride);
            for (int i = 0; i < count; ++i) {
                Pixel* p = padded + i * stride;
                spreadRow(p + 1, n, spread_);
                widenRow(p + 1, n, width, nullptr, p, out + static_cast<std::size_t>(i) * width);
            }
        });
    }

    QSize size_;
    QSize coarse_;
    std::uint32_t seed_;
    float spread_;
    std::uint64_t token_;
    Image whole_;  // the noise enlarged across, for other widths
    bool valid_ = true;
};

} // namespace

Image filmLook(Image canvas, double grainIntensity, double grainSize, double halation, std::uint32_t seed)
{
    if (canvas.isNull() || (!(grainIntensity > 0) && !(halation > 0))) {
        return canvas;
    }
    const int width = canvas.width();
    const int height = canvas.height();
    std::optional<Grain> grain;
    if (grainIntensity > 0) {
        grain.emplace(canvas.size(), grainSize, grainIntensity, seed);
        if (!grain->isValid()) {
            return canvas;
        }
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    // Grain overlaid on row y (once), its highlights added to sums (unless null) as it goes:
    // the row halation then reads.
    const auto grainRow = [&](int y, std::uint16_t* sums, bool first) -> const Pixel* {
        if (grain) {
            BlendRows::grainRow(target.in[y], grain->mix(y), target.out[y], width, sums, first);
        } else {
            copyRun(target.in[y], target.out[y], width);
            if (sums != nullptr) {
                addHighlights(target.out[y], width, first, sums);
            }
        }
        return target.out[y];
    };
    if (!(halation > 0)) {
        ImageThreads::forEachRowBand(height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                grainRow(y, nullptr, false);
            }
        });
        return std::move(target.result);
    }
    const Reduction reduction = glowReductionFor(target.result.size(), 15 * halation);
    const Rows out = target.out;
    if (streamedBlur(
            target.result.size(), reduction,
            [&] { return BlockReduction::HighlightSums(grainRow, width, reduction.factor, reduction.across); },
            [&](int y, const auto& glowRows) { screenMixedRow(out[y], glowRows.mix(y), out[y], width); })) {
        return std::move(target.result);
    }
    const ReducedBlur glow = reducedBlur(reduction, [&](const Reduction& r) {
        return BlockReduction::reduced(target.result.size(), r.across, r.factor,
                                       [&] { return BlockReduction::HighlightSums(grainRow, width, r.factor, r.across); });
    });
    if (glow.small.isNull()) {
        return std::move(target.result);
    }
    const Enlarged glowRows(glow.small, target.result.size());
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (y + 2 < end) {
                prefetchRow(out[y + 2], width);
            }
            screenMixedRow(out[y], glowRows.mix(y), out[y], width);
        }
    });
    return std::move(target.result);
}

} // namespace CinematicEffects
