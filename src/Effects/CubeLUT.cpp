#include "Effects/CubeLUT.h"

#include "Effects/CubeLUTKernels.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace CubeLUTKernels {

AxisStep axisStep(int size, std::uint32_t stride, double domainMin, double domainMax)
{
    AxisStep step{};
    const double last = size - 1;
    for (int v = 0; v < 256; ++v) {
        const double unit = std::clamp((v / 255.0 - domainMin) / (domainMax - domainMin), 0.0, 1.0);
        const double position = unit * last;
        const int lower = std::min(static_cast<int>(position), size - 2);
        step.offset[v] = static_cast<std::uint32_t>(lower) * stride;
        step.fraction[v] = static_cast<float>(position - lower);
    }
    return step;
}

Transposed::Transposed(const CubeLUT& lut)
    : size(lut.size), data(lut.data), domainMin(lut.domainMin), domainMax(lut.domainMax)
{
    const auto n = static_cast<std::uint32_t>(size);
    strideR = 4u * n;
    strideG = 4u * n * n;
    const AxisStep r = axisStep(size, strideR, domainMin[0], domainMax[0]);
    const AxisStep g = axisStep(size, sizeof(float) * strideG, domainMin[1], domainMax[1]);
    const AxisStep b = axisStep(size, sizeof(float) * 4u, domainMin[2], domainMax[2]);
    entries.resize(static_cast<std::size_t>(strideG) * n);
    for (int v = 0; v < 256; ++v)
        steps.redRow[v] = reinterpret_cast<const char*>(entries.data() + r.offset[v]);
    steps.greenOffset = g.offset;
    steps.blueOffset = b.offset;
    steps.red = r.fraction;
    steps.green = g.fraction;
    steps.blue = b.fraction;
    for (std::uint32_t green = 0; green < n; ++green) {
        for (std::uint32_t red = 0; red < n; ++red) {
            float* row = entries.data() + green * strideG + red * strideR;
            for (std::uint32_t blue = 0; blue < n; ++blue) {
                const float* e0 = data.data() + 4u * ((blue * n + green) * n + red);
                float* out = row + 4u * blue;
                out[0] = e0[2];
                out[1] = e0[1];
                out[2] = e0[0];
                out[3] = 1.0f;
            }
        }
    }
}

bool Transposed::madeFrom(const CubeLUT& lut) const
{
    return lut.size == size && lut.domainMin == domainMin && lut.domainMax == domainMax &&
           lut.data.size() == data.size() &&
           std::memcmp(lut.data.data(), data.data(), data.size() * sizeof(float)) == 0;
}

Lookup::Lookup(const CubeLUT& lut)
    : table(lut.data.data()),
      strideG(4u * static_cast<std::uint32_t>(lut.size)),
      strideB(4u * static_cast<std::uint32_t>(lut.size * lut.size)),
      r(axisStep(lut.size, 4u, lut.domainMin[0], lut.domainMax[0])),
      g(axisStep(lut.size, strideG, lut.domainMin[1], lut.domainMax[1])),
      b(axisStep(lut.size, strideB, lut.domainMin[2], lut.domainMax[2]))
{
}

Reciprocals::Reciprocals()
{
    for (std::uint32_t a = 1; a < 256; ++a)
        of[a] = ((255u << 16) + a / 2) / a;
}

} // namespace CubeLUTKernels

namespace {

using namespace CubeLUTKernels;

// A grade applies one table to every frame, and the compositor to every band of a frame:
// the last tables made ready are kept. Finding one compares its source with the table's
// (far cheaper than making it again); making one happens once, other callers wait for it.
std::shared_ptr<const Transposed> transposedFor(const CubeLUT& lut)
{
    static std::mutex keptLock;
    static std::array<std::shared_ptr<const Transposed>, 2> kept;
    static std::mutex makeLock;
    const auto find = [&lut]() -> std::shared_ptr<const Transposed> {
        std::array<std::shared_ptr<const Transposed>, 2> candidates;
        {
            const std::lock_guard lock(keptLock);
            candidates = kept;
        }
        for (const auto& candidate : candidates) {
            if (candidate && candidate->madeFrom(lut)) {
                return candidate;
            }
        }
        return nullptr;
    };
    if (auto found = find()) {
        return found;
    }
    const std::lock_guard making(makeLock);
    if (auto found = find()) {
        return found;
    }
    auto made = std::make_shared<const Transposed>(lut);
    const std::lock_guard lock(keptLock);
    kept[1] = std::move(kept[0]);
    kept[0] = made;
    return made;
}

// One row, pixel by pixel.
__attribute__((always_inline)) inline void applyRowWith(const Lookup& lookup, const Reciprocals& reciprocals,
                                                        std::uint8_t* px, int width)
{
    std::uint8_t* const end = px + 4 * static_cast<std::ptrdiff_t>(width);
    // A pixel like the one before it maps like it: screens are mostly runs of one colour.
    std::uint32_t lastIn = 0;   // transparent black, which stays as it is
    std::uint32_t lastOut = 0;
    for (; px != end; px += 4) {
        const std::uint32_t in = loadPixel(px);
        if (in != lastIn) {
            lastIn = in;
            lastOut = mapped(lookup, reciprocals, in);
        }
        storePixel(px, lastOut);
    }
}

// The table as written, pixel by pixel, where the processor has no eight lanes.
void applyRow(const Lookup& lookup, const Reciprocals& reciprocals, std::uint8_t* px, int width)
{
    applyRowWith(lookup, reciprocals, px, width);
}

} // namespace

void CubeLUT::apply(const BGRAImageView& image) const
{
    const std::size_t n = static_cast<std::size_t>(std::max(size, 0));
    if (size < 2 || data.size() != 4 * n * n * n || image.pixels == nullptr)
        return;
    for (std::size_t c = 0; c < 3; ++c) {
        if (!(domainMin[c] < domainMax[c]) || !std::isfinite(domainMax[c] - domainMin[c]))
            return;
    }

    static const Reciprocals reciprocals;
    const Lookup direct(*this);
    // Eight pixels at a time through the transposed table where the processor has eight
    // lanes, two to a register where it has sixteen.
    const bool eightLanes = ProcessorFeatures::hasAvx2();
    const bool sixteenLanes = ProcessorFeatures::hasAvx512();
    if (eightLanes) {
        const std::shared_ptr<const Transposed> table = transposedFor(*this);
        if (sixteenLanes)
            applyRowsAvx512(*table, direct, reciprocals, image);
        else
            applyRowsAvx2(*table, direct, reciprocals, image);
        return;
    }
    for (int y = 0; y < image.height; ++y) {
        applyRow(direct, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
    }
}