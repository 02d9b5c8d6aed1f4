/*
 * Makes Gaussian weights in 256ths and applies them in two passes: a row of bytes becomes 16-bit
 * sums along itself, then the rows of sums about an output row are mixed into bytes, rounded only
 * there. Both passes first drop the outer weights that are zero. The widest processor path at hand
 * then does what it can, narrower ones carry on where it stopped, and the plain loops finish the
 * row. GaussianRows puts the same passes behind calls for whole rows of 32-bit pixels.
 */
#include "Platform/Image/BlurRows.h"

#include "Platform/Image/BlurPaths.h"
#include "Support/ProcessorFeatures.h"

#include <opencv2/core.hpp>
#include <opencv2/core/softfloat.hpp>

#include <algorithm>
#include <cmath>

namespace Blur {
namespace {

using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

// Bytes 0 ... count - 1 of a row of step-byte pixels whose neighbours t pixels either way
// are at hand.
void acrossBytes(const std::uint8_t* bytes, int count, int step, const std::uint16_t* weights, int reach,
                 std::uint16_t* __restrict out)
{
    const std::uint16_t centre = weights[reach];
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint16_t>(centre * bytes[i]);
    }
    // The weights are symmetric, so the two pixels t away share one multiplication. This reads
    // step * reach bytes before the first byte and past the last, which the caller must have
    // filled.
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
void downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
              std::uint32_t* __restrict sums, std::uint8_t* __restrict out)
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
    // Both passes scale by 256, so the shift by 16 undoes them together and 32768 is the half that
    // rounds. With weights summing to 256, a flat area of 100 gives 25600 along the row and
    // 6553600 down, and comes out as 100.
    for (int i = begin; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(std::min((sums[i] + 32768u) >> 16, 255u));
    }
}

} // namespace

// sigma must be above 0, since it is divided by. The count is odd, so there is one centre weight:
// sigma 1 gives n = 7 and half = 3.
std::vector<std::uint16_t> fixedGaussianWeights(double sigma)
{
    using cv::softdouble;
    const int n = 2 * static_cast<int>(std::ceil(3 * sigma)) + 1;
    const int half = n / 2;
    // x below runs in steps of 2, twice the distance from the centre, so -x * x / 8 stands for the
    // usual -d * d / 2.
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
        // The rounding error goes into the next weight, from the outermost inwards. For sigma 1
        // the scaled values 1.13, 13.83 and 61.96 become 1, 14 and 62.
        const softdouble v = values[static_cast<std::size_t>(i)] * inverse * unit + carried;
        const int rounded = cvRound(v);
        carried = v - softdouble(rounded);
        weights[static_cast<std::size_t>(i)] = weights[static_cast<std::size_t>(n - 1 - i)] =
            static_cast<std::uint16_t>(rounded);
        total += 2 * rounded;
    }
    // The centre takes what is left, so the weights sum to exactly 256 and flat areas keep their
    // value. For sigma 1 that is 256 - 154 = 102.
    weights[static_cast<std::size_t>(half)] = static_cast<std::uint16_t>(256 - total);
    return weights;
}

int zeroTaps(const std::vector<std::uint16_t>& weights)
{
    const int reach = static_cast<int>(weights.size() / 2);
    int zeros = 0;
    // Stopping at reach keeps the centre weight in place. Leading zeros are enough to count, as
    // the tail mirrors them.
    while (zeros < reach && weights[static_cast<std::size_t>(zeros)] == 0)
        ++zeros;
    return zeros;
}

// A row of step-byte pixels, its neighbours at hand, filtered along itself: count sums.
void across(const std::uint8_t* bytes, int count, int step, const std::vector<std::uint16_t>& weights,
            std::uint16_t* out)
{
    // The pointer moves on by as many weights as the reach loses, so used[reach] is still the
    // centre weight.
    const int skipped = zeroTaps(weights);
    const int reach = static_cast<int>(weights.size() / 2) - skipped;
    const std::uint16_t* used = weights.data() + skipped;
    int done = 0;
    // A very small sigma can leave a centre weight of 256, which does not fit in a byte; such
    // weights go to the other paths.
    if (step == 4 && ProcessorFeatures::hasAvx512Vnni() &&
        std::all_of(weights.begin(), weights.end(), [](std::uint16_t w) { return w < 256; })) {
        done = BlurAvx512Vnni::across(bytes, count / 4, used, reach, out);
    }
    // Each path returns how many bytes it did, and the next starts that far into both bytes and
    // out.
    if (hasAvx512()) {
        done += BlurAvx512::across(bytes + done, count - done, step, used, reach, out + done);
    }
    if (hasAvx2()) {
        done += BlurAvx2::across(bytes + done, count - done, step, used, reach, out + done);
    }
    acrossBytes(bytes + done, count - done, step, used, reach, out + done);
}

// Output bytes begin ... count - 1 from the 2 reach + 1 rows of sums about them.
void down(const std::uint16_t* const* rows, int begin, int count, const std::vector<std::uint16_t>& weights,
          std::uint32_t* scratch, std::uint8_t* out)
{
    const int skipped = zeroTaps(weights);
    const int reach = static_cast<int>(weights.size() / 2) - skipped;
    const std::uint16_t* used = weights.data() + skipped;
    // The caller lists rows for the full reach, so the list must be trimmed with the weights to
    // keep the output row's own sums at rows[reach].
    rows += skipped;
    // Here done is a position in the row, not a count as in across(): each path takes it and
    // returns the new one.
    int done = begin;
    if (ProcessorFeatures::hasAvx512Vnni()) {
        done = BlurAvx512Vnni::downRows(rows, reach, used, done, count, out);
    }
    if (hasAvx512()) {
        done = BlurAvx512::downRows(rows, reach, used, done, count, out);
    }
    if (hasAvx2()) {
        done = BlurAvx2::downRows(rows, reach, used, done, count, out);
    }
    downRows(rows, reach, used, done, count, scratch, out);
}

// down() for kRowsAtOnce output rows at once, from the 2 reach + kRowsAtOnce rows of sums
// about them.
void downRowsAtOnce(const std::uint16_t* const* rows, int begin, int count, const std::vector<std::uint16_t>& weights,
                    std::uint32_t* scratch, std::uint8_t* const* outs)
{
    const int skipped = zeroTaps(weights);
    const int reach = static_cast<int>(weights.size() / 2) - skipped;
    const std::uint16_t* used = weights.data() + skipped;
    int done = begin;
    if (ProcessorFeatures::hasAvx512Vnni()) {
        done = BlurAvx512Vnni::downRowsAtOnce(rows + skipped, reach, used, done, count, outs);
    }
    if (hasAvx512()) {
        done = BlurAvx512::downRowsAtOnce(rows + skipped, reach, used, done, count, outs);
    }
    // Output row j has its window j rows further down. rows is passed untrimmed because down()
    // skips the zero weights itself.
    for (int j = 0; j < kRowsAtOnce; ++j) {
        down(rows + j, done, count, weights, scratch, outs[j]);
    }
}

GaussianRows::GaussianRows(double sigma)
{
    // Any other sigma gets no weights here, which also keeps zero from being divided by in
    // fixedGaussianWeights.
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
    // width must be at least 1, as the first and last pixels are read. With reach 2, a row a b c
    // becomes a a a b c c c.
    padded.resize(static_cast<std::size_t>(width + 2 * reach));
    std::fill(padded.begin(), padded.begin() + reach, row[0]);
    std::copy(row, row + width, padded.begin() + reach);
    std::fill(padded.begin() + reach + width, padded.end(), row[width - 1]);
    Blur::across(reinterpret_cast<const std::uint8_t*>(padded.data() + reach), 4 * width, 4, weights_, out);
}

void GaussianRows::down(const std::uint16_t* const* rows, int width, std::uint32_t* scratch, std::uint32_t* out) const
{
    // rows needs 2 reach + 1 entries, with the caller choosing what stands for rows outside the
    // picture. scratch and the sums hold four entries a pixel.
    Blur::down(rows, 0, 4 * width, weights_, scratch, reinterpret_cast<std::uint8_t*>(out));
}

} // namespace Blur
