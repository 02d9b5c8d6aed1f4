// The blends' kernels for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/BlendRowsPaths.h"

#include "Platform/Image/BlendRowsLoops.h"

#include <immintrin.h>

namespace BlendRowsAvx2 {
namespace {

// Highlights summed channel by channel (sums[4 x + k] is byte k of pixel x, as stored).
// An opaque pixel's highlight of a byte c is ((10 c - 1785)+ * 683 + 1024) >> 11, its
// alpha byte staying 255; that is (u * 10928 + 2^14) >> 15, one rounding multiply of
// 16-bit lanes.
__m256i opaqueHighlightLanes(__m256i c)
{
    // 10 c stays below 2^15, so (10 c - 1785)+ is one saturating subtraction.
    const __m256i u = _mm256_subs_epu16(_mm256_mullo_epi16(c, _mm256_set1_epi16(10)), _mm256_set1_epi16(1785));
    return _mm256_mulhrs_epi16(u, _mm256_set1_epi16(10928));
}

std::uint16_t opaqueHighlight(std::uint32_t c)
{
    const int v = 10 * static_cast<int>(c) - 1785;
    const int u = v > 0 ? v : 0;
    return static_cast<std::uint16_t>((u * 683 + 1024) >> 11);
}

// mul255's (t + (t >> 8)) >> 8 of t = a b + 128 (bytes a and b): for such t that is
// (t 257) >> 16, one high multiply.
__m256i mul255Lanes(__m256i a, __m256i b)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// (lower (256 - w) + upper w + 128) >> 8 per lane, as lerpRows mixes rows: that is
// lower + floor(((upper - lower) w + 128) / 256), and with d = (upper - lower) 2^7 (which
// fits a signed lane) the floor is the rounding multiply (d w + 2^14) >> 15.
__m256i mixedTop(__m256i lower, __m256i upper, __m256i weight)
{
    const __m256i difference = _mm256_slli_epi16(_mm256_sub_epi16(upper, lower), 7);
    return _mm256_add_epi16(lower, _mm256_mulhrs_epi16(difference, weight));
}

// Overlay of 16-bit lanes: f is the (flipped) lower byte, g the (flipped) upper one.
// mul255(2 f, g) is ((f g + 64) 514) >> 16: mul255Lanes' product with the doubling taken out.
__m256i overlayLanes(__m256i f, __m256i g)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(f, g), _mm256_set1_epi16(64));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(514));
}

__m256i screenLanes(__m256i b, __m256i s)
{
    return _mm256_sub_epi16(_mm256_add_epi16(b, s), mul255Lanes(b, s));
}

// The blends with the top row mixed from two rows on the way, as lerpRows mixes them: no
// top row is written and read back. They take 32 bytes at a time while the three rows'
// pixels are opaque and return how many bytes they did: the first block with a pixel that
// is not (and a tail of under 32 bytes) is left to the general path, before anything of it
// is written.
bool opaqueBlock(__m256i a, __m256i b, __m256i c)
{
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    return _mm256_testc_si256(_mm256_and_si256(_mm256_and_si256(a, b), c), alphas) != 0;
}

} // namespace

bool isOpaqueRow(const std::uint32_t* row, int count)
{
    return BlendRowsLoops::isOpaqueRow(row, count);
}

bool opaquePairs(const std::uint32_t* a, const std::uint32_t* b, int count)
{
    return BlendRowsLoops::opaquePairs(a, b, count);
}

std::uint32_t overlayRun(const std::uint32_t* in, const std::uint32_t* top, std::uint32_t* out, int count)
{
    return BlendRowsLoops::overlayRun(in, top, out, count);
}

std::uint32_t screenRun(const std::uint32_t* in, const std::uint32_t* top, std::uint32_t* out, int count)
{
    return BlendRowsLoops::screenRun(in, top, out, count);
}

void addOpaqueHighlights(const std::uint8_t* bytes, int count, bool first, std::uint16_t* sums)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        __m256i v = opaqueHighlightLanes(c);
        auto* at = reinterpret_cast<__m256i*>(sums + i);
        if (!first) {
            v = _mm256_add_epi16(v, _mm256_loadu_si256(at));
        }
        _mm256_storeu_si256(at, v);
    }
    for (; i < count; ++i) {
        const std::uint16_t v = opaqueHighlight(bytes[i]);
        sums[i] = static_cast<std::uint16_t>(first ? v : sums[i] + v);
    }
}

// The same with AVX2 intrinsics: overlay is mul255(2 b, s) for b <= 127 and its mirror
// 255 - mul255(2 (255 - b), 255 - s) above, so a mask of the high bytes flips b, s and
// the result; products and rounding fit unsigned 16-bit lanes.
void overlayBytes(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i high = _mm256_cmpgt_epi8(zero, b);
        const __m256i f = _mm256_xor_si256(b, high);
        const __m256i g = _mm256_xor_si256(s, high);
        const __m256i low = overlayLanes(_mm256_unpacklo_epi8(f, zero), _mm256_unpacklo_epi8(g, zero));
        const __m256i upper = overlayLanes(_mm256_unpackhi_epi8(f, zero), _mm256_unpackhi_epi8(g, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_xor_si256(_mm256_packus_epi16(low, upper), high));
    }
    BlendRowsLoops::overlayBytes(in + i, top + i, out + i, count - i);
}

// b + s - mul255(b, s).
void screenBytes(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i low = screenLanes(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i upper = screenLanes(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(s, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, upper));
    }
    BlendRowsLoops::screenBytes(in + i, top + i, out + i, count - i);
}

int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i full = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (!opaqueBlock(b, l, u)) {
            break;
        }
        const __m256i high = _mm256_cmpgt_epi8(zero, b);
        const __m256i f = _mm256_xor_si256(b, high);
        // The grain byte, flipped where the lower byte is high, and the result flipped back.
        const __m256i highLow = _mm256_and_si256(_mm256_unpacklo_epi8(high, high), full);
        const __m256i highUp = _mm256_and_si256(_mm256_unpackhi_epi8(high, high), full);
        const __m256i sLow = mixedTop(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(u, zero), weight);
        const __m256i sUp = mixedTop(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(u, zero), weight);
        const __m256i low =
            _mm256_xor_si256(overlayLanes(_mm256_unpacklo_epi8(f, zero), _mm256_xor_si256(sLow, highLow)), highLow);
        const __m256i up =
            _mm256_xor_si256(overlayLanes(_mm256_unpackhi_epi8(f, zero), _mm256_xor_si256(sUp, highUp)), highUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, up));
        if (sums != nullptr) {
            // Unpacking took bytes 0-7 and 16-23 (low), 8-15 and 24-31 (up): put back in order.
            const __m256i hLow = opaqueHighlightLanes(low);
            const __m256i hUp = opaqueHighlightLanes(up);
            __m256i first16 = _mm256_permute2x128_si256(hLow, hUp, 0x20);
            __m256i second16 = _mm256_permute2x128_si256(hLow, hUp, 0x31);
            auto* at = reinterpret_cast<__m256i*>(sums + i);
            if (!first) {
                first16 = _mm256_add_epi16(first16, _mm256_loadu_si256(at));
                second16 = _mm256_add_epi16(second16, _mm256_loadu_si256(at + 1));
            }
            _mm256_storeu_si256(at, first16);
            _mm256_storeu_si256(at + 1, second16);
        }
    }
    return i;
}

int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (!opaqueBlock(b, l, u)) {
            break;
        }
        const __m256i sLow = mixedTop(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(u, zero), weight);
        const __m256i sUp = mixedTop(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(u, zero), weight);
        const __m256i low = screenLanes(_mm256_unpacklo_epi8(b, zero), sLow);
        const __m256i up = screenLanes(_mm256_unpackhi_epi8(b, zero), sUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, up));
    }
    return i;
}

} // namespace BlendRowsAvx2
