#include "Effects/CubeLUT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <mutex>

namespace {

// Four lanes: red, green, blue, alpha of one table entry. GCC lowers this to SSE.
using Float4 = float __attribute__((vector_size(16)));

Float4 loadEntry(const float* entry)
{
    Float4 v;
    std::memcpy(&v, entry, sizeof v);
    return v;
}

Float4 mix(Float4 a, Float4 b, float t)
{
    return a + (b - a) * t;
}

using Int4 = std::int32_t __attribute__((vector_size(16)));

// Rounds all four lanes to bytes at once, clamped to 0...1 first: the clamp comes after
// interpolation, so entries outside the range still pull their neighbours.
Int4 toBytes(Float4 v)
{
    const Float4 zero = {0, 0, 0, 0};
    const Float4 one = {1, 1, 1, 1};
    v = v < zero ? zero : v;
    v = v > one ? one : v;
    return __builtin_convertvector(v * 255.0f + 0.5f, Int4);
}

// Where an 8-bit channel value falls in the table: the lower grid index (as an offset in
// floats along its axis) and the fraction towards the next one. The value is mapped through
// the domain first; the lower index stops one short of the last so that the upper neighbour
// always exists, and the domain's top gets fraction 1.
struct AxisStep {
    std::array<std::uint32_t, 256> offset;
    std::array<float, 256> fraction;
};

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

// The blend along red depends on the red input and the entry's green and blue lattice
// points only, so it is done once per table for every 8-bit red value: entries of
// [red value][blue point][green point], each the mix of the two red neighbours. A pixel
// then blends four of them along green and blue: the same operations in the same order
// as blending eight entries, so the same bytes. Red outermost: neighbouring pixels mostly
// differ little in red, and the entries of one red value fit the fastest cache.
struct RedMixed {
    // What the entries were made from.
    int size = 0;
    std::vector<float> data;
    std::array<double, 3> domainMin{};
    std::array<double, 3> domainMax{};

    std::vector<float> entries;
    std::array<std::uint32_t, 256> redOffset{};
    std::uint32_t strideB = 0;
    AxisStep g{};
    AxisStep b{};

    explicit RedMixed(const CubeLUT& lut)
        : size(lut.size), data(lut.data), domainMin(lut.domainMin), domainMax(lut.domainMax)
    {
        const auto n = static_cast<std::uint32_t>(size);
        const AxisStep r = axisStep(size, 4u, domainMin[0], domainMax[0]);
        g = axisStep(size, 4u, domainMin[1], domainMax[1]);
        strideB = 4u * n;
        b = axisStep(size, strideB, domainMin[2], domainMax[2]);
        for (std::uint32_t v = 0; v < 256; ++v) {
            redOffset[v] = 4u * n * n * v;
        }
        entries.resize(static_cast<std::size_t>(redOffset[255]) + 4u * n * n);
        for (std::uint32_t v = 0; v < 256; ++v) {
            const float fr = r.fraction[v];
            float* out = entries.data() + redOffset[v];
            for (std::uint32_t row = 0; row < n * n; ++row) {
                // Row blue * n + green of the table, red at its lower neighbour.
                const float* p = data.data() + 4u * n * row + r.offset[v];
                const Float4 mixed = mix(loadEntry(p), loadEntry(p + 4), fr);
                std::memcpy(out + 4u * row, &mixed, sizeof mixed);
            }
        }
    }

    bool madeFrom(const CubeLUT& lut) const
    {
        // Bit for bit, so a table holding a NaN still matches itself.
        return lut.size == size && lut.domainMin == domainMin && lut.domainMax == domainMax &&
               lut.data.size() == data.size() &&
               std::memcmp(lut.data.data(), data.data(), data.size() * sizeof(float)) == 0;
    }

    // Along green, then blue. Channel order in: straight R, G, B bytes.
    Float4 operator()(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
    {
        const float* p = entries.data() + redOffset[red] + g.offset[green] + b.offset[blue];
        const float fg = g.fraction[green];
        const float fb = b.fraction[blue];
        const Float4 c00 = loadEntry(p);
        const Float4 c10 = loadEntry(p + 4);
        const Float4 c01 = loadEntry(p + strideB);
        const Float4 c11 = loadEntry(p + strideB + 4);
        return mix(mix(c00, c10, fg), mix(c01, c11, fg), fb);
    }
};

// Larger tables are blended from their eight entries per pixel: their red-mixed entries
// would no longer stay in the processor's caches.
constexpr int kLargestMixedSize = 33;

// Trilinear from the table as written: along red, then green, then blue.
struct Lookup {
    const float* table;
    std::uint32_t strideG;
    std::uint32_t strideB;
    AxisStep r;
    AxisStep g;
    AxisStep b;

    Lookup(const CubeLUT& lut)
        : table(lut.data.data()),
          strideG(4u * static_cast<std::uint32_t>(lut.size)),
          strideB(4u * static_cast<std::uint32_t>(lut.size * lut.size)),
          r(axisStep(lut.size, 4u, lut.domainMin[0], lut.domainMax[0])),
          g(axisStep(lut.size, strideG, lut.domainMin[1], lut.domainMax[1])),
          b(axisStep(lut.size, strideB, lut.domainMin[2], lut.domainMax[2]))
    {
    }

    Float4 operator()(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
    {
        const float* p = table + r.offset[red] + g.offset[green] + b.offset[blue];
        const float fr = r.fraction[red];
        const float fg = g.fraction[green];
        const float fb = b.fraction[blue];
        const Float4 c00 = mix(loadEntry(p), loadEntry(p + 4), fr);
        const Float4 c10 = mix(loadEntry(p + strideG), loadEntry(p + strideG + 4), fr);
        const Float4 c01 = mix(loadEntry(p + strideB), loadEntry(p + strideB + 4), fr);
        const Float4 c11 = mix(loadEntry(p + strideB + strideG), loadEntry(p + strideB + strideG + 4), fr);
        return mix(mix(c00, c10, fg), mix(c01, c11, fg), fb);
    }
};

// A grade applies one table to every frame, and the compositor to every band of a frame:
// the last tables made ready are kept. Finding one compares its source with the table's
// (far cheaper than making it again); making one happens once, other callers wait for it.
std::shared_ptr<const RedMixed> redMixedFor(const CubeLUT& lut)
{
    static std::mutex keptLock;
    static std::array<std::shared_ptr<const RedMixed>, 2> kept;
    static std::mutex makeLock;
    const auto find = [&lut]() -> std::shared_ptr<const RedMixed> {
        std::array<std::shared_ptr<const RedMixed>, 2> candidates;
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
    auto made = std::make_shared<const RedMixed>(lut);
    const std::lock_guard lock(keptLock);
    kept[1] = std::move(kept[0]);
    kept[0] = made;
    return made;
}

// Un-premultiplying divides by alpha; a table of 255/a in 16.16 fixed point keeps the
// division out of the pixel loop.
struct Reciprocals {
    std::array<std::uint32_t, 256> of{};
    Reciprocals()
    {
        for (std::uint32_t a = 1; a < 256; ++a)
            of[a] = ((255u << 16) + a / 2) / a;
    }
};

std::uint8_t unpremultiply(std::uint8_t c, std::uint32_t reciprocal)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (c * reciprocal + 0x8000u) >> 16));
}

// c·a/255 rounded to nearest, without a division.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a)
{
    const std::uint32_t t = std::uint32_t{c} * a + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// One pixel through the table: opaque ones straight, translucent ones un-premultiplied for
// the lookup and premultiplied after; transparent ones stay as they are.
template <class Interpolate>
__attribute__((always_inline)) inline std::uint32_t mapped(const Interpolate& lookup, const Reciprocals& reciprocals,
                                                           std::uint32_t in)
{
    const auto alpha = static_cast<std::uint8_t>(in >> 24);
    const auto red = static_cast<std::uint8_t>(in >> 16);
    const auto green = static_cast<std::uint8_t>(in >> 8);
    const auto blue = static_cast<std::uint8_t>(in);
    if (alpha == 255) {
        const Int4 c = toBytes(lookup(red, green, blue));
        return static_cast<std::uint32_t>(c[2]) | static_cast<std::uint32_t>(c[1]) << 8
               | static_cast<std::uint32_t>(c[0]) << 16 | 0xff000000u;
    }
    if (alpha == 0) {
        return in;
    }
    const std::uint32_t reciprocal = reciprocals.of[alpha];
    const Int4 bytes = toBytes(lookup(unpremultiply(red, reciprocal), unpremultiply(green, reciprocal),
                                      unpremultiply(blue, reciprocal)));
    return premultiply(static_cast<std::uint8_t>(bytes[2]), alpha)
           | static_cast<std::uint32_t>(premultiply(static_cast<std::uint8_t>(bytes[1]), alpha)) << 8
           | static_cast<std::uint32_t>(premultiply(static_cast<std::uint8_t>(bytes[0]), alpha)) << 16
           | static_cast<std::uint32_t>(alpha) << 24;
}

std::uint32_t loadPixel(const std::uint8_t* px)
{
    std::uint32_t v;
    std::memcpy(&v, px, 4);
    return v;
}

void storePixel(std::uint8_t* px, std::uint32_t v)
{
    std::memcpy(px, &v, 4);
}

// One row, pixel by pixel.
template <class Interpolate>
__attribute__((always_inline)) inline void applyRowWith(const Interpolate& lookup, const Reciprocals& reciprocals,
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

// The table as written, pixel by pixel. Eight lanes of the processor
// where it has them, for the same arithmetic: the interpolation's order of operations is
// fixed, so the bytes do not change.
__attribute__((target_clones("avx2", "default"))) void applyRow(const Lookup& lookup, const Reciprocals& reciprocals,
                                                                std::uint8_t* px, int width)
{
    applyRowWith(lookup, reciprocals, px, width);
}

// What a row of pairs reads, held apart from the table so that the compiler keeps it in
// registers across the row's byte stores.
struct PairTables {
    const float* entries;
    std::ptrdiff_t strideB;
    const std::uint32_t* redOffset;
    const std::uint32_t* greenOffset;
    const std::uint32_t* blueOffset;
    const float* greenFraction;
    const float* blueFraction;
};

// Two pixels at once, one per half of the processor's eight lanes: each half does what
// RedMixed's lookup does for its pixel, operation for operation, so the bytes are the same.
// Each pixel's four entries blend along green, then the two halves along blue.
__attribute__((target("avx2"), always_inline)) inline __m256 lookupPair(const PairTables& t, const std::uint8_t* p,
                                                                        const std::uint8_t* q)
{
    const float* a = t.entries + t.redOffset[p[0]] + t.greenOffset[p[1]] + t.blueOffset[p[2]];
    const float* b = t.entries + t.redOffset[q[0]] + t.greenOffset[q[1]] + t.blueOffset[q[2]];
    // Low half the lower green point, high half the upper one.
    const __m256 nearA = _mm256_loadu_ps(a);
    const __m256 farA = _mm256_loadu_ps(a + t.strideB);
    const __m256 nearB = _mm256_loadu_ps(b);
    const __m256 farB = _mm256_loadu_ps(b + t.strideB);
    // Lower blue point low, upper one high: along green for both at once.
    const __m256 lowA = _mm256_permute2f128_ps(nearA, farA, 0x20);
    const __m256 highA = _mm256_permute2f128_ps(nearA, farA, 0x31);
    const __m256 lowB = _mm256_permute2f128_ps(nearB, farB, 0x20);
    const __m256 highB = _mm256_permute2f128_ps(nearB, farB, 0x31);
    const __m256 mixedA =
        _mm256_add_ps(lowA, _mm256_mul_ps(_mm256_sub_ps(highA, lowA), _mm256_set1_ps(t.greenFraction[p[1]])));
    const __m256 mixedB =
        _mm256_add_ps(lowB, _mm256_mul_ps(_mm256_sub_ps(highB, lowB), _mm256_set1_ps(t.greenFraction[q[1]])));
    // Then along blue, pixel A low and B high.
    const __m256 lower = _mm256_permute2f128_ps(mixedA, mixedB, 0x20);
    const __m256 upper = _mm256_permute2f128_ps(mixedA, mixedB, 0x31);
    const __m256 fb = _mm256_set_m128(_mm_set1_ps(t.blueFraction[q[2]]), _mm_set1_ps(t.blueFraction[p[2]]));
    return _mm256_add_ps(lower, _mm256_mul_ps(_mm256_sub_ps(upper, lower), fb));
}

// toBytes for both halves. The maximum takes 0 for a NaN, whose byte toBytes leaves 0 too.
__attribute__((target("avx2"), always_inline)) inline __m256i pairToBytes(__m256 v)
{
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

__attribute__((target("avx2"))) void applyRowAvx2(const RedMixed& mixed, const Lookup& direct,
                                                  const Reciprocals& reciprocals, std::uint8_t* px, int width)
{
    const PairTables t{mixed.entries.data(), mixed.strideB,        mixed.redOffset.data(), mixed.g.offset.data(),
                       mixed.b.offset.data(), mixed.g.fraction.data(), mixed.b.fraction.data()};
    // Lanes red, green, blue per half into bytes blue, green, red of a pixel.
    const __m256i toPixel =
        _mm256_setr_epi8(8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, 0, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    std::uint32_t lastIn = 0;
    std::uint32_t lastOut = 0;
    int x = 0;
    while (x < width) {
        std::uint8_t* const here = px + 4 * static_cast<std::ptrdiff_t>(x);
        const std::uint32_t in = loadPixel(here);
        if (in == lastIn) {
            storePixel(here, lastOut);
            ++x;
            continue;
        }
        const std::uint32_t next = x + 1 < width ? loadPixel(here + 4) : in;
        if (next == in || (in & next) < 0xff000000u) {
            // A run begins, or a pixel that is not opaque: one at a time. Translucent ones
            // spread over the whole table, whose entries as written stay in a nearer cache.
            lastIn = in;
            lastOut = in >= 0xff000000u ? mapped(mixed, reciprocals, in) : mapped(direct, reciprocals, in);
            storePixel(here, lastOut);
            ++x;
            continue;
        }
        const std::uint8_t p[3] = {static_cast<std::uint8_t>(in >> 16), static_cast<std::uint8_t>(in >> 8),
                                   static_cast<std::uint8_t>(in)};
        const std::uint8_t q[3] = {static_cast<std::uint8_t>(next >> 16), static_cast<std::uint8_t>(next >> 8),
                                   static_cast<std::uint8_t>(next)};
        const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(pairToBytes(lookupPair(t, p, q)), toPixel), opaque);
        storePixel(here, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes)));
        lastOut = static_cast<std::uint32_t>(_mm256_extract_epi32(bytes, 4));
        storePixel(here + 4, lastOut);
        lastIn = next;
        x += 2;
    }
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
    // Pairs of opaque pixels through red-mixed entries where the processor has eight lanes.
    static const bool pairs = __builtin_cpu_supports("avx2");
    if (pairs && size <= kLargestMixedSize) {
        const std::shared_ptr<const RedMixed> mixed = redMixedFor(*this);
        for (int y = 0; y < image.height; ++y) {
            applyRowAvx2(*mixed, direct, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
        }
        return;
    }
    for (int y = 0; y < image.height; ++y) {
        applyRow(direct, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
    }
}
