#include "Platform/Image/Blur.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/ParallelRows.h"
#include "Support/ProcessorFeatures.h"

#include <opencv2/core.hpp>
#include <opencv2/core/softfloat.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <immintrin.h>

namespace Blur {
namespace {

// Above this deviation a half-size copy is blurred instead; the difference is invisible
// and the cost falls by about eight times per halving.
constexpr double kMaxDirectSigma = 6.0;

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

// OpenCV blurs 8-bit pictures with weights in 256ths: the Gaussian worked out in software
// floating point (the same on every machine), rounded with the error carried along. Each
// row is filtered along itself in exact integers, then the columns, rounded once.
std::vector<std::uint16_t> fixedGaussianWeights(double sigma)
{
    using cv::softdouble;
    const int n = 2 * static_cast<int>(std::ceil(3 * sigma)) + 1;
    const int half = n / 2;
    const softdouble scale = softdouble(-0.125) / (softdouble(sigma) * softdouble(sigma));
    std::vector<softdouble> values(static_cast<std::size_t>(half));
    softdouble sum = softdouble::zero();
    for (int i = 0, x = 1 - n; i < half; ++i, x += 2) {
        values[static_cast<std::size_t>(i)] = cv::exp(softdouble(x * x) * scale);
        sum += values[static_cast<std::size_t>(i)];
    }
    sum = sum * softdouble(2) + softdouble::one();
    const softdouble inverse = softdouble::one() / sum;
    std::vector<std::uint16_t> weights(static_cast<std::size_t>(n));
    const softdouble unit(256.0);
    softdouble carried = softdouble::zero();
    int total = 0;
    for (int i = 0; i < half; ++i) {
        const softdouble v = values[static_cast<std::size_t>(i)] * inverse * unit + carried;
        const int rounded = cvRound(v);
        carried = v - softdouble(rounded);
        weights[static_cast<std::size_t>(i)] = weights[static_cast<std::size_t>(n - 1 - i)] =
            static_cast<std::uint16_t>(rounded);
        total += 2 * rounded;
    }
    weights[static_cast<std::size_t>(half)] = static_cast<std::uint16_t>(256 - total);
    return weights;
}

// Bytes 0 ... count - 1 of a row of step-byte pixels whose neighbours t pixels either way
// are at hand.
__attribute__((target_clones("avx2", "default"))) void acrossBytes(const std::uint8_t* bytes, int count, int step,
                                                                   const std::uint16_t* weights, int reach,
                                                                   std::uint16_t* __restrict out)
{
    const std::uint16_t centre = weights[reach];
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint16_t>(centre * bytes[i]);
    }
    for (int t = 1; t <= reach; ++t) {
        const std::uint16_t w = weights[reach + t];
        const int d = step * t;
        for (int i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint16_t>(out[i] + w * (bytes[i - d] + bytes[i + d]));
        }
    }
}

// Sums of at most 255 x 256 per channel, then at most 255 x 256 x 256: 16 and 32 bits.
// Channels begin ... count - 1.
__attribute__((target_clones("avx2", "default"))) void downRows(const std::uint16_t* const* rows, int reach,
                                                                const std::uint16_t* weights, int begin, int count,
                                                                std::uint32_t* __restrict sums,
                                                                std::uint8_t* __restrict out)
{
    const std::uint32_t centre = weights[reach];
    const std::uint16_t* own = rows[reach];
    for (int i = begin; i < count; ++i) {
        sums[i] = centre * own[i];
    }
    for (int t = 1; t <= reach; ++t) {
        const std::uint32_t w = weights[reach + t];
        const std::uint16_t* above = rows[reach - t];
        const std::uint16_t* below = rows[reach + t];
        for (int i = begin; i < count; ++i) {
            sums[i] += w * (static_cast<std::uint32_t>(above[i]) + below[i]);
        }
    }
    for (int i = begin; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(std::min((sums[i] + 32768u) >> 16, 255u));
    }
}

__attribute__((target("avx2"))) inline __m256i widenedBytes(const std::uint8_t* bytes)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

__attribute__((target("avx2"))) inline __m256i widenedWords(const std::uint16_t* words)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)));
}

__attribute__((target("avx2"))) int acrossAvx2(const std::uint8_t* bytes, int count, int step,
                                               const std::uint16_t* weights, int reach, std::uint16_t* out)
{
    const __m256i centre = _mm256_set1_epi16(static_cast<short>(weights[reach]));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i sum = _mm256_mullo_epi16(widenedBytes(bytes + i), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[reach + t]));
            sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_add_epi16(widenedBytes(bytes + i - step * t), widenedBytes(bytes + i + step * t)), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), sum);
    }
    return i;
}

__attribute__((target("avx2"))) int downRowsAvx2(const std::uint16_t* const* rows, int reach,
                                                 const std::uint16_t* weights, int begin, int count, std::uint8_t* out)
{
    const __m256i centre = _mm256_set1_epi32(weights[reach]);
    const __m256i half = _mm256_set1_epi32(32768);
    const std::uint16_t* own = rows[reach];
    int i = begin;
    for (; i + 16 <= count; i += 16) {
        __m256i low = _mm256_mullo_epi32(widenedWords(own + i), centre);
        __m256i high = _mm256_mullo_epi32(widenedWords(own + i + 8), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m256i w = _mm256_set1_epi32(weights[reach + t]);
            const std::uint16_t* above = rows[reach - t];
            const std::uint16_t* below = rows[reach + t];
            low = _mm256_add_epi32(low, _mm256_mullo_epi32(_mm256_add_epi32(widenedWords(above + i), widenedWords(below + i)), w));
            high = _mm256_add_epi32(high, _mm256_mullo_epi32(_mm256_add_epi32(widenedWords(above + i + 8), widenedWords(below + i + 8)), w));
        }
        low = _mm256_srli_epi32(_mm256_add_epi32(low, half), 16);
        high = _mm256_srli_epi32(_mm256_add_epi32(high, half), 16);
        // The packs work within 128-bit halves: put the four quarters back in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xd8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

// Twice the channels at a time where AVX-512 is at hand. (GCC 12's AVX-512 headers start
// some results from an undefined register, which it then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) inline __m512i widened(const std::uint8_t* bytes)
{
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i widened(const std::uint16_t* words)
{
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)));
}

__attribute__((target("avx512f,avx512bw"))) int acrossAvx512(const std::uint8_t* bytes, int count, int step,
                                                             const std::uint16_t* weights, int reach,
                                                             std::uint16_t* out)
{
    const __m512i centre = _mm512_set1_epi16(static_cast<short>(weights[reach]));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        __m512i sum = _mm512_mullo_epi16(widened(bytes + i), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi16(static_cast<short>(weights[reach + t]));
            sum = _mm512_add_epi16(sum, _mm512_mullo_epi16(_mm512_add_epi16(widened(bytes + i - step * t), widened(bytes + i + step * t)), w));
        }
        _mm512_storeu_si512(out + i, sum);
    }
    return i;
}

__attribute__((target("avx512f,avx512bw"))) int downRowsAvx512(const std::uint16_t* const* rows, int reach,
                                                               const std::uint16_t* weights, int begin, int count,
                                                               std::uint8_t* out)
{
    const __m512i centre = _mm512_set1_epi32(weights[reach]);
    const __m512i half = _mm512_set1_epi32(32768);
    const std::uint16_t* own = rows[reach];
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m512i low = _mm512_mullo_epi32(widened(own + i), centre);
        __m512i high = _mm512_mullo_epi32(widened(own + i + 16), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi32(weights[reach + t]);
            const std::uint16_t* above = rows[reach - t];
            const std::uint16_t* below = rows[reach + t];
            low = _mm512_add_epi32(low, _mm512_mullo_epi32(_mm512_add_epi32(widened(above + i), widened(below + i)), w));
            high = _mm512_add_epi32(high,
                                    _mm512_mullo_epi32(_mm512_add_epi32(widened(above + i + 16), widened(below + i + 16)), w));
        }
        // Each sum is at most 255 x 2^16 + 2^15, so the narrowing never saturates.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(low, half), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(high, half), 16)));
    }
    return i;
}

// 16 sums of 2^16ths rounded to bytes. Each is at most 255 x 2^16 + 2^15, so the narrowing
// never saturates.
__attribute__((target("avx512f,avx512bw"))) inline void storeRounded(std::uint8_t* out, __m512i sums)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm512_cvtusepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(sums, _mm512_set1_epi32(32768)), 16)));
}

// downRowsAvx512 for kRowsAtOnce output rows at once, from the 2 reach + kRowsAtOnce rows of
// sums about them (rows[reach] the first's own): each row of sums is read once for all of
// them, with the same integer sums. Output row j pairs row j - t with row j + t; from one t
// to the next the rows below slide one down and those above one up, so each t reads two.
constexpr int kRowsAtOnce = 4;

__attribute__((target("avx512f,avx512bw"))) int downRowsAtOnceAvx512(const std::uint16_t* const* rows, int reach,
                                                                     const std::uint16_t* weights, int begin,
                                                                     int count, std::uint8_t* const* outs)
{
    const __m512i centre = _mm512_set1_epi32(weights[reach]);
    int i = begin;
    for (; i + 16 <= count; i += 16) {
        __m512i above[kRowsAtOnce];
        __m512i below[kRowsAtOnce];
        __m512i sums[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            above[j] = below[j] = widened(rows[reach + j] + i);
            sums[j] = _mm512_mullo_epi32(above[j], centre);
        }
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi32(weights[reach + t]);
            for (int j = kRowsAtOnce - 1; j > 0; --j) {
                above[j] = above[j - 1];
                below[kRowsAtOnce - 1 - j] = below[kRowsAtOnce - j];
            }
            above[0] = widened(rows[reach - t] + i);
            below[kRowsAtOnce - 1] = widened(rows[reach + kRowsAtOnce - 1 + t] + i);
            for (int j = 0; j < kRowsAtOnce; ++j) {
                sums[j] = _mm512_add_epi32(sums[j], _mm512_mullo_epi32(_mm512_add_epi32(above[j], below[j]), w));
            }
        }
        for (int j = 0; j < kRowsAtOnce; ++j) {
            storeRounded(outs[j] + i, sums[j]);
        }
    }
    return i;
}

// downRowsAtOnceAvx512 with multiply-adds of word pairs: each row of sums above is paired
// with the one below that takes the same weight, and both are weighed and added in one step.
// Those multiply signed words and sums reach 65280, so each is read less 32768 and
// 256 x 32768 (the weights sum to 256) added back: the same integer sums. 32 channels at a
// time; returns where it stopped.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) int downRowsAtOnceVnni(const std::uint16_t* const* rows,
                                                                              int reach,
                                                                              const std::uint16_t* weights,
                                                                              int begin, int count,
                                                                              std::uint8_t* const* outs)
{
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000));
    // The bias back and half a unit for the rounding.
    const __m512i start = _mm512_set1_epi32((256 << 15) + (1 << 15));
    const __m512i centre = _mm512_set1_epi32(weights[reach]);  // the pair's second word weighs 0
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m512i above[kRowsAtOnce];
        __m512i below[kRowsAtOnce];
        __m512i low[kRowsAtOnce];
        __m512i high[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            above[j] = below[j] = _mm512_xor_si512(_mm512_loadu_si512(rows[reach + j] + i), bias);
            low[j] = _mm512_dpwssd_epi32(start, _mm512_unpacklo_epi16(above[j], above[j]), centre);
            high[j] = _mm512_dpwssd_epi32(start, _mm512_unpackhi_epi16(above[j], above[j]), centre);
        }
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi32(static_cast<int>(weights[reach + t]) * 0x10001);
            for (int j = kRowsAtOnce - 1; j > 0; --j) {
                above[j] = above[j - 1];
                below[kRowsAtOnce - 1 - j] = below[kRowsAtOnce - j];
            }
            above[0] = _mm512_xor_si512(_mm512_loadu_si512(rows[reach - t] + i), bias);
            below[kRowsAtOnce - 1] = _mm512_xor_si512(_mm512_loadu_si512(rows[reach + kRowsAtOnce - 1 + t] + i), bias);
            for (int j = 0; j < kRowsAtOnce; ++j) {
                low[j] = _mm512_dpwssd_epi32(low[j], _mm512_unpacklo_epi16(above[j], below[j]), w);
                high[j] = _mm512_dpwssd_epi32(high[j], _mm512_unpackhi_epi16(above[j], below[j]), w);
            }
        }
        for (int j = 0; j < kRowsAtOnce; ++j) {
            // The unpacks took four channels from each half of every 128-bit lane: low holds
            // channels 0-3, 8-11, 16-19, 24-27, high the others; interleave them back.
            const __m128i lowBytes = _mm512_cvtusepi32_epi8(_mm512_srli_epi32(low[j], 16));
            const __m128i highBytes = _mm512_cvtusepi32_epi8(_mm512_srli_epi32(high[j], 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[j] + i), _mm_unpacklo_epi32(lowBytes, highBytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[j] + i + 16), _mm_unpackhi_epi32(lowBytes, highBytes));
        }
    }
    return i;
}

#pragma GCC diagnostic pop

// A row of step-byte pixels, its neighbours at hand, filtered along itself: count sums.
void across(const std::uint8_t* bytes, int count, int step, const std::vector<std::uint16_t>& weights,
            std::uint16_t* out)
{
    const int reach = static_cast<int>(weights.size() / 2);
    int done = 0;
    if (ProcessorFeatures::hasAvx512()) {
        done = acrossAvx512(bytes, count, step, weights.data(), reach, out);
    }
    if (ProcessorFeatures::hasAvx2()) {
        done += acrossAvx2(bytes + done, count - done, step, weights.data(), reach, out + done);
    }
    acrossBytes(bytes + done, count - done, step, weights.data(), reach, out + done);
}

// Output bytes begin ... count - 1 from the 2 reach + 1 rows of sums about them.
void down(const std::uint16_t* const* rows, int begin, int count, const std::vector<std::uint16_t>& weights,
          std::uint32_t* scratch, std::uint8_t* out)
{
    const int reach = static_cast<int>(weights.size() / 2);
    int done = begin;
    if (ProcessorFeatures::hasAvx512()) {
        done = downRowsAvx512(rows, reach, weights.data(), done, count, out);
    }
    if (ProcessorFeatures::hasAvx2()) {
        done = downRowsAvx2(rows, reach, weights.data(), done, count, out);
    }
    downRows(rows, reach, weights.data(), done, count, scratch, out);
}

// down() for kRowsAtOnce output rows at once, from the 2 reach + kRowsAtOnce rows of sums
// about them.
void downRowsAtOnce(const std::uint16_t* const* rows, int begin, int count, const std::vector<std::uint16_t>& weights,
                    std::uint32_t* scratch, std::uint8_t* const* outs)
{
    const int reach = static_cast<int>(weights.size() / 2);
    int done = begin;
    if (ProcessorFeatures::hasAvx512Vnni()) {
        done = downRowsAtOnceVnni(rows, reach, weights.data(), done, count, outs);
    }
    if (ProcessorFeatures::hasAvx512()) {
        done = downRowsAtOnceAvx512(rows, reach, weights.data(), done, count, outs);
    }
    for (int j = 0; j < kRowsAtOnce; ++j) {
        down(rows + j, done, count, weights, scratch, outs[j]);
    }
}

} // namespace

GaussianRows::GaussianRows(double sigma)
{
    if (sigma > 0 && sigma <= kMaxDirectSigma) {
        weights_ = fixedGaussianWeights(sigma);
    }
}

void GaussianRows::across(const std::uint32_t* row, int width, std::uint16_t* out) const
{
    // The row with its edge pixels repeated reach times either way, so every byte has its
    // neighbours at hand.
    const int reach = this->reach();
    thread_local std::vector<std::uint32_t> padded;
    padded.resize(static_cast<std::size_t>(width + 2 * reach));
    std::fill(padded.begin(), padded.begin() + reach, row[0]);
    std::copy(row, row + width, padded.begin() + reach);
    std::fill(padded.begin() + reach + width, padded.end(), row[width - 1]);
    Blur::across(reinterpret_cast<const std::uint8_t*>(padded.data() + reach), 4 * width, 4, weights_, out);
}

void GaussianRows::down(const std::uint16_t* const* rows, int width, std::uint32_t* scratch, std::uint32_t* out) const
{
    Blur::down(rows, 0, 4 * width, weights_, scratch, reinterpret_cast<std::uint8_t*>(out));
}

namespace {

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

// Sums of a row enlarged to twice its width: each output pixel weighs its two nearest
// pixels 3/4 and 1/4 in 2048ths, the outermost ones alone (2048), kept in sixteenths as
// OpenCV shortens them (exact: every sum is a multiple of 512). Step bytes a pixel; the
// pairs of pixels before first are made elsewhere.
template <int Step>
__attribute__((target_clones("avx2", "default"))) void widenedRow(const std::uint8_t* in, int width,
                                                                  std::int16_t* __restrict out, int first = 0)
{
    for (int c = 0; c < Step; ++c) {
        out[c] = static_cast<std::int16_t>(128 * in[c]);
        out[(2 * width - 1) * Step + c] = static_cast<std::int16_t>(128 * in[(width - 1) * Step + c]);
    }
    // Pixels k and k + 1 make output pixels 2k + 1 and 2k + 2.
    std::int16_t* pairs = out + Step;
    for (int k = first; k < width - 1; ++k) {
        for (int c = 0; c < Step; ++c) {
            const int left = in[k * Step + c];
            const int right = in[(k + 1) * Step + c];
            pairs[2 * k * Step + c] = static_cast<std::int16_t>(96 * left + 32 * right);
            pairs[(2 * k + 1) * Step + c] = static_cast<std::int16_t>(32 * left + 96 * right);
        }
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// widenedRow's pairs of 4-byte pixels (into out + 4), eight pixels k at a time; returns how
// many were done.
__attribute__((target("avx512f,avx512bw"))) int widenedPairsAvx512(const std::uint8_t* in, int width,
                                                                   std::int16_t* pairs)
{
    const __m512i near = _mm512_set1_epi16(96);
    const __m512i far = _mm512_set1_epi16(32);
    // Output pixels 2k + 1 of the eight in left, 2k + 2 in right: the unpacks pair them
    // within 128-bit lanes, these put the lanes in order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int k = 0;
    for (; k + 8 < width; k += 8) {
        const __m512i here = widened(in + 4 * k);
        const __m512i next = widened(in + 4 * k + 4);
        const __m512i left = _mm512_add_epi16(_mm512_mullo_epi16(here, near), _mm512_mullo_epi16(next, far));
        const __m512i right = _mm512_add_epi16(_mm512_mullo_epi16(here, far), _mm512_mullo_epi16(next, near));
        const __m512i low = _mm512_unpacklo_epi64(left, right);
        const __m512i high = _mm512_unpackhi_epi64(left, right);
        _mm512_storeu_si512(pairs + 8 * k, _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(pairs + 8 * k + 32, _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    return k;
}
#pragma GCC diagnostic pop

// An output row from two widened rows weighing near and far (2048ths; at the top and
// bottom both are the edge row, its weights still apart), rounded as OpenCV's 8-bit
// bilinear rows are: each shortened sum weighed on its own. Channels begin ... count - 1.
__attribute__((target_clones("avx2", "default"))) void mixedRows(const std::int16_t* near, const std::int16_t* far,
                                                                 int nearWeight, int farWeight, int begin, int count,
                                                                 std::uint8_t* __restrict out)
{
    for (int i = begin; i < count; ++i) {
        const int mixed = ((near[i] * nearWeight) >> 16) + ((far[i] * farWeight) >> 16);
        out[i] = static_cast<std::uint8_t>(std::min((mixed + 2) >> 2, 255));
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same 32 channels at a time; returns how many were done. The shortened sums fit 16
// bits (at most 255 x 128), so their high products are OpenCV's.
__attribute__((target("avx512f,avx512bw"))) int mixedRowsAvx512(const std::int16_t* near, const std::int16_t* far,
                                                                int nearWeight, int farWeight, int count,
                                                                std::uint8_t* out)
{
    const __m512i nearW = _mm512_set1_epi16(static_cast<short>(nearWeight));
    const __m512i farW = _mm512_set1_epi16(static_cast<short>(farWeight));
    const __m512i two = _mm512_set1_epi16(2);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i mixed = _mm512_add_epi16(_mm512_mulhi_epi16(_mm512_loadu_si512(near + i), nearW),
                                               _mm512_mulhi_epi16(_mm512_loadu_si512(far + i), farW));
        // At most 255 after the shift, never below 0: the narrowing keeps every value.
        const __m512i rounded = _mm512_srai_epi16(_mm512_add_epi16(mixed, two), 2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtusepi16_epi8(rounded));
    }
    return i;
}
#pragma GCC diagnostic pop

// Rows first ... last - 1 of a small picture of width x height pixels (step bytes each)
// enlarged to exactly twice its size, cv::resize's bilinear bytes: smallRow(j) gives the
// small picture's row j (asked for in increasing order, save one step back, and used at
// once), row y is made into rowOf(y) (bytes), then handed to made(y, row).
template <class SmallRow, class RowOf, class Made>
void doubledRows(int width, int height, int step, int first, int last, SmallRow smallRow, RowOf rowOf, Made made)
{
    const auto count = static_cast<std::size_t>(2 * width * step);
    thread_local std::vector<std::int16_t> sums;
    sums.resize(2 * count);
    std::int16_t* rows[2] = {sums.data(), sums.data() + count};
    int held[2] = {-1, -1};
    const auto widened = [&](int y) {
        const int slot = y % 2;
        if (held[slot] != y) {
            if (step == 4) {
                const std::uint8_t* in = smallRow(y);
                const int done = ProcessorFeatures::hasAvx512() ? widenedPairsAvx512(in, width, rows[slot] + 4) : 0;
                widenedRow<4>(in, width, rows[slot], done);
            } else {
                widenedRow<1>(smallRow(y), width, rows[slot]);
            }
            held[slot] = y;
        }
        return rows[slot];
    };
    for (int y = first; y < last; ++y) {
        const int nearest = y / 2;
        std::uint8_t* row = rowOf(y);
        const int other = std::clamp(y % 2 == 0 ? nearest - 1 : nearest + 1, 0, height - 1);
        const std::int16_t* near = widened(nearest);
        const std::int16_t* far = widened(other);
        const int done =
            ProcessorFeatures::hasAvx512() ? mixedRowsAvx512(near, far, 1536, 512, static_cast<int>(count), row) : 0;
        mixedRows(near, far, 1536, 512, done, static_cast<int>(count), row);
        made(y, row);
    }
}

// The small row of doubledRows' first output row: the one before its nearest.
int firstSmallRow(int first, int height)
{
    return std::clamp(first / 2 - 1, 0, height - 1);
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

// A picture halved, blurred with weights and the part kept of it enlarged to twice its size
// again, as blurInto makes it through one halving, without storing the halved or the blurred
// picture: a band of output rows at a time, each halved row filtered along itself as it is
// made, each blurred row enlarged as it is made. The halved picture has half's size, its
// row k made by halve(k, bytes) (step bytes a pixel); kept lies in it; output rows first ...
// last - 1 of the enlarged kept part are handed to made(y, row), in parallel bands unless
// not parallel.
template <class Halve, class Made>
void halvedBlurDoubled(int step, QSize half, QRect kept, const std::vector<std::uint16_t>& weights, Edges edges,
                       int first, int last, bool parallel, Halve halve, Made made)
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
            [&](int) { return doubled.data(); }, made);
    });
}

// How many times a picture of cols x rows is halved before a blur of sigma: until the
// deviation left is small or the copy gets tiny.
int halvingsFor(int cols, int rows, double sigma)
{
    int halvings = 0;
    for (double remaining = sigma; remaining > kMaxDirectSigma && cols >= 8 && rows >= 8; remaining /= 2) {
        cols = (cols + 1) / 2;
        rows = (rows + 1) / 2;
        ++halvings;
    }
    return halvings;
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

__attribute__((target("avx2"))) inline __m256i neighbourSums(const std::uint8_t* bytes, __m256i order)
{
    const __m256i paired = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), order);
    return _mm256_maddubs_epi16(paired, _mm256_set1_epi8(1));
}

// The same eight output pixels at a time; returns how many were done.
__attribute__((target("avx2"))) int halvedRowAvx2(const std::uint8_t* upper, const std::uint8_t* lower, int pixels,
                                                  std::uint8_t* out)
{
    // One channel of two neighbouring pixels side by side, then summed in 16 bits.
    const __m256i neighbours = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i two = _mm256_set1_epi16(2);
    int x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const std::uint8_t* u = upper + 8 * x;
        const std::uint8_t* l = lower + 8 * x;
        const __m256i first = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(neighbourSums(u, neighbours), neighbourSums(l, neighbours)), two), 2);
        const __m256i second = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(neighbourSums(u + 32, neighbours), neighbourSums(l + 32, neighbours)), two),
            2);
        // The pack works within 128-bit halves: put the four pairs of pixels back in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), bytes);
    }
    return x;
}

// Row k of the box of a transparent canvas holding a picture (its part on the canvas at
// part) halved exactly (box has even sides), as OpenCV's area halving makes it, read from the
// picture without laying it on a canvas first: box.width() / 2 pixels into out. rowOf(y, r)
// gives the picture's row y, r telling the first of the two rows read together from the
// second.
template <class RowOf>
void halvedBoxRow(RowOf rowOf, QPoint at, QRect part, QRect box, int k, std::uint8_t* out)
{
    const int width = box.width() / 2;
    // The picture's row on either canvas row, its pixels from box column from on; null
    // where the canvas row is transparent.
    const int from = part.left() - box.left();
    const int to = from + part.width();
    const std::uint32_t* rows[2];
    for (int r = 0; r < 2; ++r) {
        const int canvasY = box.top() + 2 * k + r;
        rows[r] = canvasY >= part.top() && canvasY <= part.bottom()
                      ? rowOf(canvasY - at.y(), r) + (part.left() - at.x())
                      : nullptr;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(out);
    std::fill_n(pixels, width, 0u);
    if (rows[0] == nullptr && rows[1] == nullptr) {
        return;
    }
    thread_local std::vector<std::uint32_t> clear;
    if (rows[0] == nullptr || rows[1] == nullptr) {
        clear.assign(static_cast<std::size_t>(to - from), 0u);
    }
    const auto bytesOf = [&](int r, int column) {
        return reinterpret_cast<const std::uint8_t*>((rows[r] != nullptr ? rows[r] : clear.data()) + (column - from));
    };
    // Output pixels whose two columns both lie on the picture, read from it in place.
    const int whole = (from + 1) / 2;
    const int wholeEnd = to / 2;
    if (wholeEnd > whole) {
        const std::uint8_t* upper = bytesOf(0, 2 * whole);
        const std::uint8_t* lower = bytesOf(1, 2 * whole);
        std::uint8_t* target = out + 4 * whole;
        const int done = ProcessorFeatures::hasAvx2() ? halvedRowAvx2(upper, lower, wholeEnd - whole, target) : 0;
        halvedRow(upper, lower, done, wholeEnd - whole, target);
    }
    // An odd edge gives a pixel half on the picture, half transparent.
    for (const int x : {from / 2, (to - 1) / 2}) {
        if (x >= whole && x < wholeEnd) {
            continue;
        }
        std::uint32_t pair[2][2];
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const int column = 2 * x + c;
                pair[r][c] = rows[r] != nullptr && column >= from && column < to ? rows[r][column - from] : 0u;
            }
        }
        halvedRow(reinterpret_cast<const std::uint8_t*>(pair[0]), reinterpret_cast<const std::uint8_t*>(pair[1]), 0, 1,
                  out + 4 * x);
    }
}

// The whole box halved so.
cv::Mat halvedBox(const Image& picture, QPoint at, QRect part, QRect box)
{
    cv::Mat half(box.height() / 2, box.width() / 2, CV_8UC4);
    ImageThreads::forEachRowBand(half.rows, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            halvedBoxRow([&](int y, int) { return picture.row(y); }, at, part, box, k, half.ptr<std::uint8_t>(k));
        }
    });
    return half;
}

// A row pair of one-byte pixels halved as halvedRow does: pixels out of 2 x pixels.
__attribute__((target_clones("avx2", "default"))) void halvedGreyRow(const std::uint8_t* upper,
                                                                     const std::uint8_t* lower, int pixels,
                                                                     std::uint8_t* __restrict out)
{
    for (int x = 0; x < pixels; ++x) {
        out[x] = static_cast<std::uint8_t>((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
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

// What a blur of sigma of a picture whose part on a transparent canvas is `part` reaches:
// the box of the blurred canvas that is not transparent, and the halvings the whole
// canvas's blur makes (the box lies on their grid, so its blur gives the canvas's bytes).
struct Reach {
    QRect box;
    int halvings = 0;

    // The box halves exactly, so its first halving can be read from the picture itself.
    bool halvesExactly() const { return halvings > 0 && box.width() % 2 == 0 && box.height() % 2 == 0; }
};

Reach reachOnCanvas(QRect part, QSize canvas, double sigma)
{
    const int halvings = halvingsFor(canvas.width(), canvas.height(), sigma);
    const int blurReach = static_cast<int>(std::ceil(3 * std::ldexp(sigma, -halvings)));
    return {reachedRect(part, canvas, halvings, blurReach), halvings};
}

} // namespace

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

Placed gaussianOnCanvas(const Image& picture, QPoint at, QSize canvas, double sigma)
{
    const QRect part = QRect(at, picture.size()).intersected(QRect(QPoint(0, 0), canvas));
    if (picture.isNull() || part.isEmpty()) {
        return {};
    }
    if (!(sigma > 0)) {
        return {picture.view(part.translated(-at)), part.topLeft()};
    }
    const Reach reached = reachOnCanvas(part, canvas, sigma);
    const QRect& box = reached.box;
    Image result = Image::uninitialized(box.size());
    if (result.isNull()) {
        return {};
    }
    try {
        cv::Mat out = view(result);
        if (reached.halvesExactly()) {
            blurInto(halvedBox(picture, at, part, box), out, sigma / 2, Edges::transparent, reached.halvings - 1);
        } else {
            Image spread = Image::transparent(box.size());
            if (spread.isNull()) {
                return {};
            }
            for (int y = part.top(); y <= part.bottom(); ++y) {
                std::copy_n(picture.row(y - at.y()) + (part.left() - at.x()), part.width(),
                            spread.row(y - box.top()) + (part.left() - box.left()));
            }
            blurInto(view(spread), out, sigma, Edges::transparent, reached.halvings);
        }
    } catch (const std::exception&) {
        return {};
    }
    return {std::move(result), box.topLeft()};
}

namespace {

// gaussianOntoCanvas of a picture of pictureSize whose rows rowOf(y, r) gives (as for
// halvedBoxRow). One halving: the box is halved, blurred and enlarged a band of rows at a
// time, each row blended as it is made; false, with nothing drawn, for any other blur.
template <class RowOf>
bool streamedOntoCanvas(Image& canvas, QSize pictureSize, RowOf rowOf, QPoint at, double sigma, float opacity)
{
    const QRect part = QRect(at, pictureSize).intersected(canvas.rect());
    const Reach reached = sigma > 0 && !part.isEmpty() ? reachOnCanvas(part, canvas.size(), sigma) : Reach{};
    if (reached.halvings != 1 || !reached.halvesExactly()) {
        return false;
    }
    const QRect& box = reached.box;
    const QSize half = box.size() / 2;
    canvas.detach();
    try {
        halvedBlurDoubled(
            4, half, QRect(QPoint(0, 0), half), fixedGaussianWeights(sigma / 2), Edges::transparent, 0, box.height(),
            true, [&](int k, std::uint8_t* bytes) { halvedBoxRow(rowOf, at, part, box, k, bytes); },
            [&](int y, const std::uint8_t* row) {
                Blend::sourceOverRow(canvas.row(box.top() + y) + box.left(),
                                     reinterpret_cast<const std::uint32_t*>(row), box.width(), opacity);
            });
    } catch (const std::exception&) {
    }
    return true;
}

} // namespace

void gaussianOntoCanvas(Image& canvas, const Image& picture, QPoint at, double sigma, float opacity)
{
    if (canvas.isNull() || picture.isNull() || !canvas.rect().intersects(QRect(at, picture.size()))) {
        return;
    }
    if (!streamedOntoCanvas(canvas, picture.size(), [&](int y, int) { return picture.row(y); }, at, sigma, opacity)) {
        const Placed placed = gaussianOnCanvas(picture, at, canvas.size(), sigma);
        Blend::sourceOver(canvas, placed.image, placed.at, opacity);
    }
}

void gaussianOntoCanvas(Image& canvas, QSize pictureSize, const PictureRow& pictureRow, QPoint at, double sigma,
                        float opacity)
{
    if (canvas.isNull() || !canvas.rect().intersects(QRect(at, pictureSize))) {
        return;
    }
    // Each halved row reads two picture rows at once, so each has a row of its own.
    const auto rowOf = [&](int y, int r) {
        thread_local std::vector<std::uint32_t> rows[2];
        std::vector<std::uint32_t>& row = rows[r];
        row.resize(static_cast<std::size_t>(pictureSize.width()));
        pictureRow(y, row.data());
        return static_cast<const std::uint32_t*>(row.data());
    };
    if (streamedOntoCanvas(canvas, pictureSize, rowOf, at, sigma, opacity)) {
        return;
    }
    Image picture = Image::uninitialized(pictureSize);
    if (picture.isNull()) {
        return;
    }
    ImageThreads::forEachRowBand(pictureSize.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            pictureRow(y, picture.row(y));
        }
    });
    gaussianOntoCanvas(canvas, picture, at, sigma, opacity);
}

int reach(double sigma)
{
    if (!(sigma > 0)) {
        return 0;
    }
    if (sigma <= kMaxDirectSigma) {
        return static_cast<int>(std::ceil(3 * sigma));  // fixedGaussianWeights' half width
    }
    // Halving takes two pixels for one, and both it and the enlargement reach one more.
    return 2 * reach(sigma / 2) + 3;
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
    const bool halvesOnce = sigma > kMaxDirectSigma && sigma / 2 <= kMaxDirectSigma && grey.width() >= 8 &&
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
