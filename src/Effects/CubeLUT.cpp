#include "Effects/CubeLUT.h"

#include "Support/ProcessorFeatures.h"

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

// The table again with blue fastest, then red, then green ([green][red][blue]), each entry
// as blue, green, red, 1. A pixel's two neighbours along blue are then next to each other,
// so it reads its eight entries in four loads and blends along red and then green with
// both blue points in one register, moving no lane until the blend along blue; the lanes
// come out in the order of the pixel's bytes. Blending is per lane, so this order changes
// no result. (Storing each entry's difference to its red neighbour would save a
// subtraction per blend and give the same bytes, but the larger table misses the
// second-level cache on noisy pictures and makes them slower.)
struct Transposed {
    // What the entries were made from.
    int size = 0;
    std::vector<float> data;
    std::array<double, 3> domainMin{};
    std::array<double, 3> domainMax{};

    std::vector<float> entries;
    std::uint32_t strideR = 0;
    std::uint32_t strideG = 0;
    // Per 8-bit value of each channel, in one block that one register reaches: where the
    // lower lattice point is and the fraction towards the next. Red's is the address of its
    // row of entries and the others are offsets in bytes, so a pixel's entries are one load
    // and two adds away.
    struct Steps {
        std::array<const char*, 256> redRow;
        std::array<std::uint32_t, 256> greenOffset;
        std::array<std::uint32_t, 256> blueOffset;
        std::array<float, 256> red;
        std::array<float, 256> green;
        std::array<float, 256> blue;
    } steps{};

    explicit Transposed(const CubeLUT& lut)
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

    // The steps point into this object's entries.
    Transposed(const Transposed&) = delete;
    Transposed& operator=(const Transposed&) = delete;

    bool madeFrom(const CubeLUT& lut) const
    {
        // Bit for bit, so a table holding a NaN still matches itself.
        return lut.size == size && lut.domainMin == domainMin && lut.domainMax == domainMax &&
               lut.data.size() == data.size() &&
               std::memcmp(lut.data.data(), data.data(), data.size() * sizeof(float)) == 0;
    }
};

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

// The table as written, pixel by pixel, where the processor has no eight lanes.
void applyRow(const Lookup& lookup, const Reciprocals& reciprocals, std::uint8_t* px, int width)
{
    applyRowWith(lookup, reciprocals, px, width);
}

// a + (b - a)·t on eight lanes: mix() for two entries at once.
__attribute__((target("avx2"), always_inline)) inline __m256 mix8(__m256 a, __m256 b, __m256 t)
{
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}

// Where the eight-lane kernel reads a pixel's entries: Size is the table's when it is known
// while compiling (the strides then need no register), 0 for any other.
template <int Size>
struct Strides {
    static constexpr std::ptrdiff_t red = 4 * Size;
    static constexpr std::ptrdiff_t green = 4 * Size * Size;
};

struct AnyStrides {
    std::ptrdiff_t red;
    std::ptrdiff_t green;
};

// One opaque pixel through the rearranged table up to the blend along blue: the lower blue
// point's result in the low half, the upper one's in the high half. p points at the
// pixel's bytes (blue, green, red, alpha).
template <class Stride>
__attribute__((target("avx2"), always_inline)) inline __m256 greenMixed(const Transposed::Steps& s, Stride stride,
                                                                        const std::uint8_t* p)
{
    const std::uint32_t b = p[0], g = p[1], r = p[2];
    const float* e = reinterpret_cast<const float*>(s.redRow[r] + std::size_t{s.greenOffset[g] + s.blueOffset[b]});
    // Along red, at the lower and the upper green point.
    const __m256 fr = _mm256_broadcast_ss(&s.red[r]);
    const __m256 lower = mix8(_mm256_loadu_ps(e), _mm256_loadu_ps(e + stride.red), fr);
    const __m256 upper = mix8(_mm256_loadu_ps(e + stride.green), _mm256_loadu_ps(e + stride.green + stride.red), fr);
    // Along green.
    return mix8(lower, upper, _mm256_broadcast_ss(&s.green[g]));
}

// Two opaque pixels, one per half of the processor's eight lanes, rounded to bytes as
// toBytes does. Each half does what Lookup does for its pixel, operation for operation
// (along red, then green, then blue), so the bytes are the same.
template <class Stride>
__attribute__((target("avx2"), always_inline)) inline __m256i pairBytes(const Transposed::Steps& s, Stride stride,
                                                                        const std::uint8_t* p, const std::uint8_t* q)
{
    const __m256 a = greenMixed(s, stride, p);
    const __m256 b = greenMixed(s, stride, q);
    // Along blue, pixel A low and B high.
    const __m256 fb = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(&s.blue[p[0]])),
                                           _mm_broadcast_ss(&s.blue[q[0]]), 1);
    __m256 v = mix8(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31), fb);
    // toBytes, with the clamp at 0 left to the saturating packs: a negative result scales
    // and rounds to 0 or below, a NaN (which the minimum keeps, being its second operand)
    // converts to the most negative integer.
    v = _mm256_min_ps(_mm256_set1_ps(1.0f), v);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// premultiply() on sixteen words at once: c·a + 128, then (t + t / 256) / 256.
__attribute__((target("avx2"), always_inline)) inline __m256i premultipliedWords(__m256i color, __m256i alpha)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(color, alpha), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Pixels of a block of eight that are not opaque are looked up by their straight colour,
// as mapped() does; transparent ones and opaque ones as they are.
inline void straightened(const std::uint8_t* block, const Reciprocals& reciprocals, std::uint8_t* straight)
{
    for (int i = 0; i < 8; ++i) {
        std::uint32_t pixel = loadPixel(block + 4 * i);
        const std::uint32_t alpha = pixel >> 24;
        if (alpha != 255 && alpha != 0) {
            const std::uint32_t reciprocal = reciprocals.of[alpha];
            pixel = alpha << 24 | std::uint32_t{unpremultiply(static_cast<std::uint8_t>(pixel >> 16), reciprocal)} << 16 |
                    std::uint32_t{unpremultiply(static_cast<std::uint8_t>(pixel >> 8), reciprocal)} << 8 |
                    unpremultiply(static_cast<std::uint8_t>(pixel), reciprocal);
        }
        storePixel(straight + 4 * i, pixel);
    }
}

// A block's looked-up pixels premultiplied again on words. The looked-up alpha, 255, comes
// out as the pixel's own; opaque pixels come out as looked up; transparent ones are put
// back as they were.
__attribute__((target("avx2"), always_inline)) inline __m256i premultipliedBlock(__m256i out, __m256i in)
{
    const __m256i alphaWords = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                                3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = premultipliedWords(_mm256_unpacklo_epi8(out, zero), _mm256_shuffle_epi8(in, alphaWords));
    const __m256i high =
        premultipliedWords(_mm256_unpackhi_epi8(out, zero), _mm256_shuffle_epi8(_mm256_srli_si256(in, 8), alphaWords));
    const __m256i transparent =
        _mm256_cmpeq_epi32(_mm256_and_si256(in, _mm256_set1_epi32(static_cast<int>(0xff000000u))), zero);
    return _mm256_blendv_epi8(_mm256_packus_epi16(low, high), in, transparent);
}

// The row's last few pixels after the blocks of eight: one at a time, a pixel like the one
// before it mapping like it.
inline void applyRest(const Lookup& direct, const Reciprocals& reciprocals, std::uint8_t* px, int x, int width,
                      std::uint32_t lastIn, std::uint32_t lastOut)
{
    for (; x < width; ++x) {
        std::uint8_t* const at = px + 4 * static_cast<std::ptrdiff_t>(x);
        const std::uint32_t in = loadPixel(at);
        if (in != lastIn) {
            lastIn = in;
            lastOut = mapped(direct, reciprocals, in);
        }
        storePixel(at, lastOut);
    }
}

// Eight opaque pixels through the table, as bytes in the pixels' order.
template <class Stride>
__attribute__((target("avx2"), always_inline)) inline __m256i eightBytes(const Transposed::Steps& steps, Stride stride,
                                                                         const std::uint8_t* source)
{
    // Four pairs, packed back into pixels (words of pixels 0 2 | 1 3 and 4 6 | 5 7,
    // then bytes of 0 2 4 6 | 1 3 5 7).
    const __m256i p01 = pairBytes(steps, stride, source, source + 4);
    const __m256i p23 = pairBytes(steps, stride, source + 8, source + 12);
    const __m256i p45 = pairBytes(steps, stride, source + 16, source + 20);
    const __m256i p67 = pairBytes(steps, stride, source + 24, source + 28);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(p01, p23), _mm256_packus_epi32(p45, p67));
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// One row in blocks of eight. A block like the pixel before it is a run going on; a block
// of opaque pixels is looked up as it is, any other straightened first and premultiplied
// after.
template <class Stride>
__attribute__((target("avx2"))) void applyRowAvx2(const Transposed& table, Stride stride, const Lookup& direct,
                                                  const Reciprocals& reciprocals, std::uint8_t* px, int width)
{
    const __m256i alphaOnly = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i lastLane = _mm256_set1_epi32(7);
    // The previous pixel in and out, in every lane; transparent black stays as it is.
    __m256i lastIn = _mm256_setzero_si256();
    __m256i lastOut = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint8_t* const here = px + 4 * static_cast<std::ptrdiff_t>(x);
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here));
        if (_mm256_testz_si256(_mm256_xor_si256(in, lastIn), _mm256_xor_si256(in, lastIn))) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(here), lastOut);
            continue;
        }
        __m256i out;
        if (_mm256_testc_si256(in, alphaOnly)) {
            out = eightBytes(table.steps, stride, here);
        } else {
            alignas(32) std::uint8_t straight[32];
            straightened(here, reciprocals, straight);
            out = premultipliedBlock(eightBytes(table.steps, stride, straight), in);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(here), out);
        lastIn = _mm256_permutevar8x32_epi32(in, lastLane);
        lastOut = _mm256_permutevar8x32_epi32(out, lastLane);
    }
    applyRest(direct, reciprocals, px, x, width, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(lastIn)),
              static_cast<std::uint32_t>(_mm256_cvtsi256_si32(lastOut)));
}

// Where the processor has AVX-512 the same work goes two pixels to a register: each
// 256-bit half does for its pixel what a whole register does above, operation for
// operation, so the bytes are the same with about a quarter fewer instructions. (GCC 12's
// AVX-512 headers start some results from an undefined register, which it then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define VELNOR_LUT_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

VELNOR_LUT_AVX512 __m512 mix16(__m512 a, __m512 b, __m512 t)
{
    return _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), t));
}

// Eight floats at p in the low half, eight at q in the high one.
VELNOR_LUT_AVX512 __m512 halves(const float* p, const float* q)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(reinterpret_cast<const double*>(p))),
                                               _mm256_loadu_pd(reinterpret_cast<const double*>(q)), 1));
}

// Two pixels' results up to the blend along blue: pixel p's lower and upper blue point in
// the low half, q's in the high one.
template <class Stride>
VELNOR_LUT_AVX512 __m512 greenMixedTwo(const Transposed::Steps& s, Stride stride, const std::uint8_t* p,
                                       const std::uint8_t* q)
{
    const std::uint32_t pb = p[0], pg = p[1], pr = p[2];
    const std::uint32_t qb = q[0], qg = q[1], qr = q[2];
    const float* e = reinterpret_cast<const float*>(s.redRow[pr] + std::size_t{s.greenOffset[pg] + s.blueOffset[pb]});
    const float* f = reinterpret_cast<const float*>(s.redRow[qr] + std::size_t{s.greenOffset[qg] + s.blueOffset[qb]});
    const __m512 fr = _mm512_mask_broadcastss_ps(_mm512_set1_ps(s.red[pr]), 0xff00, _mm_load_ss(&s.red[qr]));
    const __m512 lower = mix16(halves(e, f), halves(e + stride.red, f + stride.red), fr);
    const __m512 upper =
        mix16(halves(e + stride.green, f + stride.green), halves(e + stride.green + stride.red, f + stride.green + stride.red), fr);
    const __m512 fg = _mm512_mask_broadcastss_ps(_mm512_set1_ps(s.green[pg]), 0xff00, _mm_load_ss(&s.green[qg]));
    return mix16(lower, upper, fg);
}

// Four pixels, one per 128-bit lane, rounded as pairBytes rounds.
template <class Stride>
VELNOR_LUT_AVX512 __m512i fourInts(const Transposed::Steps& s, Stride stride, const std::uint8_t* p)
{
    const __m512 ab = greenMixedTwo(s, stride, p, p + 4);
    const __m512 cd = greenMixedTwo(s, stride, p + 8, p + 12);
    // Lanes of ab and cd: lower and upper blue point of the first pixel, then of the second.
    const __m512 lowerBlue = _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 upperBlue = _mm512_shuffle_f32x4(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
    __m512 fb = _mm512_set1_ps(s.blue[p[0]]);
    fb = _mm512_mask_broadcastss_ps(fb, 0x00f0, _mm_load_ss(&s.blue[p[4]]));
    fb = _mm512_mask_broadcastss_ps(fb, 0x0f00, _mm_load_ss(&s.blue[p[8]]));
    fb = _mm512_mask_broadcastss_ps(fb, 0xf000, _mm_load_ss(&s.blue[p[12]]));
    __m512 v = mix16(lowerBlue, upperBlue, fb);
    v = _mm512_min_ps(_mm512_set1_ps(1.0f), v);
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(v, _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
}

// Sixteen opaque pixels, as bytes in the pixels' order.
template <class Stride>
VELNOR_LUT_AVX512 __m512i sixteenBytes(const Transposed::Steps& steps, Stride stride, const std::uint8_t* source)
{
    // Pixels 0-3, 4-7, 8-11 and 12-15 one per lane; packed, lane i holds pixels i, i + 4,
    // i + 8 and i + 12.
    const __m512i first = _mm512_packus_epi32(fourInts(steps, stride, source), fourInts(steps, stride, source + 16));
    const __m512i second =
        _mm512_packus_epi32(fourInts(steps, stride, source + 32), fourInts(steps, stride, source + 48));
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
                                    _mm512_packus_epi16(first, second));
}

#undef VELNOR_LUT_AVX512

// As applyRowAvx2, sixteen pixels at a time.
template <class Stride>
__attribute__((target("avx512f,avx512bw"))) void applyRowAvx512(const Transposed& table, Stride stride,
                                                                const Lookup& direct, const Reciprocals& reciprocals,
                                                                std::uint8_t* px, int width)
{
    const __m512i alphaOnly = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    const __m512i lastLane = _mm512_set1_epi32(15);
    __m512i lastIn = _mm512_setzero_si512();
    __m512i lastOut = _mm512_setzero_si512();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        std::uint8_t* const here = px + 4 * static_cast<std::ptrdiff_t>(x);
        const __m512i in = _mm512_loadu_si512(here);
        if (_mm512_cmpneq_epi32_mask(in, lastIn) == 0) {
            _mm512_storeu_si512(here, lastOut);
            continue;
        }
        __m512i out;
        if (_mm512_cmpneq_epi32_mask(_mm512_and_si512(in, alphaOnly), alphaOnly) == 0) {
            out = sixteenBytes(table.steps, stride, here);
        } else {
            alignas(64) std::uint8_t straight[64];
            straightened(here, reciprocals, straight);
            straightened(here + 32, reciprocals, straight + 32);
            const __m512i looked = sixteenBytes(table.steps, stride, straight);
            const __m256i low = premultipliedBlock(_mm512_castsi512_si256(looked), _mm512_castsi512_si256(in));
            const __m256i high =
                premultipliedBlock(_mm512_extracti64x4_epi64(looked, 1), _mm512_extracti64x4_epi64(in, 1));
            out = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
        }
        _mm512_storeu_si512(here, out);
        lastIn = _mm512_permutexvar_epi32(lastLane, in);
        lastOut = _mm512_permutexvar_epi32(lastLane, out);
    }
    applyRest(direct, reciprocals, px, x, width, static_cast<std::uint32_t>(_mm512_cvtsi512_si32(lastIn)),
              static_cast<std::uint32_t>(_mm512_cvtsi512_si32(lastOut)));
}

#pragma GCC diagnostic pop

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
        const auto rows = [&](auto stride) {
            for (int y = 0; y < image.height; ++y) {
                std::uint8_t* const row = image.pixels + y * image.bytesPerLine;
                if (sixteenLanes)
                    applyRowAvx512(*table, stride, direct, reciprocals, row, image.width);
                else
                    applyRowAvx2(*table, stride, direct, reciprocals, row, image.width);
            }
        };
        // The common sizes with their strides known while compiling.
        switch (size) {
        case 17:
            rows(Strides<17>{});
            break;
        case 33:
            rows(Strides<33>{});
            break;
        case 65:
            rows(Strides<65>{});
            break;
        default:
            rows(AnyStrides{table->strideR, table->strideG});
        }
        return;
    }
    for (int y = 0; y < image.height; ++y) {
        applyRow(direct, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
    }
}
