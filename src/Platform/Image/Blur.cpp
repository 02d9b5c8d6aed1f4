#include "Platform/Image/Blur.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/BlurLoops.h"
#include "Platform/Image/BlurPaths.h"
#include "Platform/Image/ParallelRows.h"
#include "Support/ProcessorFeatures.h"

#include <opencv2/core.hpp>
#include <opencv2/core/softfloat.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Blur {
namespace {

using BlurKernels::kRowsAtOnce;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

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
void acrossBytes(const std::uint8_t* bytes, int count, int step, const std::uint16_t* weights, int reach,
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
    for (int i = begin; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(std::min((sums[i] + 32768u) >> 16, 255u));
    }
}



// The outermost weights can round to nothing (one at each end for most deviations, the
// whole tail below about 0.25): they add nothing to any sum, so the kernels leave them out.
int zeroTaps(const std::vector<std::uint16_t>& weights)
{
    const int reach = static_cast<int>(weights.size() / 2);
    int zeros = 0;
    while (zeros < reach && weights[static_cast<std::size_t>(zeros)] == 0)
        ++zeros;
    return zeros;
}

// A row of step-byte pixels, its neighbours at hand, filtered along itself: count sums.
void across(const std::uint8_t* bytes, int count, int step, const std::vector<std::uint16_t>& weights,
            std::uint16_t* out)
{
    const int skipped = zeroTaps(weights);
    const int reach = static_cast<int>(weights.size() / 2) - skipped;
    const std::uint16_t* used = weights.data() + skipped;
    int done = 0;
    if (step == 4 && ProcessorFeatures::hasAvx512Vnni() &&
        std::all_of(weights.begin(), weights.end(), [](std::uint16_t w) { return w < 256; })) {
        done = BlurAvx512Vnni::across(bytes, count / 4, used, reach, out);
    }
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
    rows += skipped;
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





// A row of step-byte pixels (1 or 4) enlarged to twice its width as BlurLoops::widenedRow
// makes it, on the widest path at hand.
void widenedRow(int step, const std::uint8_t* in, int width, std::int16_t* out)
{
    if (step == 4 && hasAvx512()) {
        BlurLoops::widenedRow<4>(in, width, out, BlurAvx512::widenedPairs(in, width, out + 4));
    } else if (hasAvx2()) {
        BlurAvx2::widenedRow(step, in, width, out);
    } else if (step == 4) {
        BlurLoops::widenedRow<4>(in, width, out);
    } else {
        BlurLoops::widenedRow<1>(in, width, out);
    }
}

// count channels of an output row mixed from two widened rows as BlurLoops::mixedRows does.
void mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
               std::uint8_t* out)
{
    if (hasAvx512()) {
        const int done = BlurAvx512::mixedRows(near, far, nearWeight, farWeight, count, out);
        BlurLoops::mixedRows(near, far, nearWeight, farWeight, done, count, out);
    } else if (hasAvx2()) {
        BlurAvx2::mixedRows(near, far, nearWeight, farWeight, count, out);
    } else {
        BlurLoops::mixedRows(near, far, nearWeight, farWeight, 0, count, out);
    }
}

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

template <class Halve, class Made>
void halvedBlurDoubled(int step, QSize half, QRect kept, const std::vector<std::uint16_t>& weights, Edges edges,
                       int first, int last, bool parallel, Halve halve, Made made)
{
    halvedBlurDoubledInto(step, half, kept, weights, edges, first, last, parallel, halve,
                          [](int, std::uint8_t* own) { return own; }, made);
}

// How many times a picture of cols x rows is halved before a blur of sigma: until the
// deviation left is small or the copy gets tiny.
int halvingsFor(int cols, int rows, double sigma)
{
    int halvings = 0;
    for (double remaining = sigma; remaining > halvingAbove(halvings) && cols >= 8 && rows >= 8; remaining /= 2) {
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

// The output pixels of a halved row pair of 4-byte pixels made on the widest paths at hand,
// in whole blocks from the first; returns how many.
int halvedBlocks(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    int done = hasAvx512() ? BlurAvx512::halvedRow(upper, lower, pixels, out) : 0;
    if (hasAvx2()) {
        done += BlurAvx2::halvedRow(upper + 8 * done, lower + 8 * done, pixels - done, out + 4 * done);
    }
    return done;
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
        halvedRow(upper, lower, halvedBlocks(upper, lower, wholeEnd - whole, target), wholeEnd - whole, target);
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


// A row pair of one-byte pixels halved as BlurLoops::halvedGreyRow does.
void halvedGreyRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    if (hasAvx2()) {
        BlurAvx2::halvedGreyRow(upper, lower, pixels, out);
    } else {
        BlurLoops::halvedGreyRow(upper, lower, pixels, out);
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

// The rows of a blurred box put on the canvas: blended over it, but made straight into it
// where they cross inner, a part of the canvas where the blur is opaque for sure (at opacity
// 1 only), with the canvas's pixels beside inner kept aside and the row's blended over them.
// Up to kRowsAtOnce rows in a row may be in flight at once on a thread.
class OntoCanvas {
public:
    OntoCanvas(Image& canvas, QRect box, QRect inner, float opacity)
        : canvas_(canvas),
          box_(box),
          inner_(opacity == 1 ? inner.intersected(box) : QRect()),
          before_(inner_.left() - box.left()),
          after_(box.right() - inner_.right()),
          opacity_(opacity)
    {
        canvas_.detach();
    }

    // Where box row y is made: the canvas row itself where it crosses inner, else own.
    std::uint8_t* into(int y, std::uint8_t* own) const
    {
        const int canvasY = box_.top() + y;
        if (inner_.isEmpty() || canvasY < inner_.top() || canvasY > inner_.bottom()) {
            return own;
        }
        std::uint32_t* target = canvasRow(y);
        std::uint32_t* kept = beside(y);
        std::copy_n(target, before_, kept);
        std::copy_n(target + (box_.width() - after_), after_, kept + before_);
        return reinterpret_cast<std::uint8_t*>(target);
    }

    // Box row y, made at bytes, put on the canvas.
    void put(int y, const std::uint8_t* bytes) const
    {
        const auto* row = reinterpret_cast<const std::uint32_t*>(bytes);
        std::uint32_t* target = canvasRow(y);
        if (row != target) {
            Blend::sourceOverRow(target, row, box_.width(), opacity_);
            return;
        }
        std::uint32_t* kept = beside(y);
        const int right = box_.width() - after_;
        Blend::sourceOverRow(kept, row, before_);
        Blend::sourceOverRow(kept + before_, row + right, after_);
        std::copy_n(kept, before_, target);
        std::copy_n(kept + before_, after_, target + right);
    }

private:
    std::uint32_t* canvasRow(int y) const { return canvas_.row(box_.top() + y) + box_.left(); }

    std::uint32_t* beside(int y) const
    {
        thread_local std::vector<std::uint32_t> kept;
        const auto each = static_cast<std::size_t>(before_ + after_);
        kept.resize(kRowsAtOnce * each);
        return kept.data() + static_cast<std::size_t>(y % kRowsAtOnce) * each;
    }

    Image& canvas_;
    QRect box_;
    QRect inner_;
    int before_;
    int after_;
    float opacity_;
};

// The part of opaque whose blur by sigma is opaque for sure, where the picture covers it as
// far about as the blur reaches (opaque says so inside the picture's place): none within
// reach of the picture's edges on the canvas, where the blur fades.
QRect opaqueBlur(QRect opaque, QRect place, const Image& canvas, double sigma)
{
    const int r = reach(sigma);
    return opaque.intersected(place.intersected(canvas.rect()).adjusted(r, r, -r, -r));
}

// gaussianOntoCanvas without halving: the box of a transparent canvas holding the picture
// (its part on the canvas at part), blurred as separableInto blurs it whole, but a band of
// rows at a time, each blurred row blended as it is made (written inside opaque, see
// OntoCanvas). partRow(y, left, count, pixels) writes count pixels of the picture's row y
// from its column left on.
template <class PartRow>
void directOntoCanvas(Image& canvas, QPoint at, QRect part, QRect box, double sigma, float opacity, QRect opaque,
                      PartRow partRow)
{
    const std::vector<std::uint16_t> weights = fixedGaussianWeights(sigma);
    const int width = box.width();
    const int from = part.left() - box.left();
    const int to = from + part.width();
    const OntoCanvas onto(canvas, box, opaque, opacity);
    ImageThreads::forEachRowBand(box.height(), [&](int begin, int end) {
        thread_local std::vector<std::uint32_t> blurred;
        blurred.resize(static_cast<std::size_t>(kRowsAtOnce) * static_cast<std::size_t>(width));
        std::uint8_t* own[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            own[j] = reinterpret_cast<std::uint8_t*>(blurred.data() + static_cast<std::size_t>(j) * width);
        }
        // The box's rows above and below the picture are transparent, as the blur takes
        // rows past a picture's edges to be: only the picture's rows are made.
        const int above = part.top() - box.top();
        BlurredRows rows(width, part.height(), 4, weights, Edges::transparent, begin - above,
                         [&](int k, std::uint8_t* bytes) {
                             auto* pixels = reinterpret_cast<std::uint32_t*>(bytes);
                             std::fill_n(pixels, from, 0u);
                             partRow(part.top() + k - at.y(), part.left() - at.x(), part.width(), pixels + from);
                             std::fill(pixels + to, pixels + width, 0u);
                         });
        for (int y = begin; y < end; y += kRowsAtOnce) {
            const int count = std::min(kRowsAtOnce, end - y);
            std::uint8_t* outs[kRowsAtOnce];
            for (int j = 0; j < count; ++j) {
                outs[j] = onto.into(y + j, own[j]);
            }
            rows.rows(y - above, count, 0, 4 * width, outs);
            for (int j = 0; j < count; ++j) {
                onto.put(y + j, outs[j]);
            }
        }
    });
}

// gaussianOntoCanvas of a picture of pictureSize whose rows rowOf(y, r) gives (as for
// halvedBoxRow), or partRow writes (as for directOntoCanvas). Without halving, or with one
// halving of a box that halves exactly, the blur is made a band of rows at a time, each row
// blended as it is made (written inside opaque, see OntoCanvas); false, with nothing drawn,
// for any other blur.
template <class RowOf, class PartRow>
bool streamedOntoCanvas(Image& canvas, QSize pictureSize, RowOf rowOf, PartRow partRow, QPoint at, double sigma,
                        float opacity, QRect opaque)
{
    const QRect part = QRect(at, pictureSize).intersected(canvas.rect());
    if (!(sigma > 0) || part.isEmpty()) {
        return false;
    }
    const Reach reached = reachOnCanvas(part, canvas.size(), sigma);
    const QRect& box = reached.box;
    if (reached.halvings == 0) {
        try {
            directOntoCanvas(canvas, at, part, box, sigma, opacity, opaqueBlur(opaque, part, canvas, sigma),
                             partRow);
        } catch (const std::exception&) {
        }
        return true;
    }
    if (reached.halvings != 1 || !reached.halvesExactly()) {
        return false;
    }
    const QSize half = box.size() / 2;
    const OntoCanvas onto(canvas, box, opaqueBlur(opaque, part, canvas, sigma), opacity);
    try {
        halvedBlurDoubledInto(
            4, half, QRect(QPoint(0, 0), half), fixedGaussianWeights(sigma / 2), Edges::transparent, 0, box.height(),
            true, [&](int k, std::uint8_t* bytes) { halvedBoxRow(rowOf, at, part, box, k, bytes); },
            [&](int y, std::uint8_t* own) { return onto.into(y, own); },
            [&](int y, const std::uint8_t* row) { onto.put(y, row); });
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
    const auto rowOf = [&](int y, int) { return picture.row(y); };
    const auto partRow = [&](int y, int left, int count, std::uint32_t* pixels) {
        std::copy_n(picture.row(y) + left, count, pixels);
    };
    if (!streamedOntoCanvas(canvas, picture.size(), rowOf, partRow, at, sigma, opacity, QRect())) {
        const Placed placed = gaussianOnCanvas(picture, at, canvas.size(), sigma);
        Blend::sourceOver(canvas, placed.image, placed.at, opacity);
    }
}

void gaussianOntoCanvas(Image& canvas, QSize pictureSize, const PictureRow& pictureRow, QPoint at, double sigma,
                        float opacity, QRect opaque)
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
    // A whole row is made where it is wanted; a part of one beside it first.
    const auto partRow = [&](int y, int left, int count, std::uint32_t* pixels) {
        if (left == 0 && count == pictureSize.width()) {
            pictureRow(y, pixels);
        } else {
            std::copy_n(rowOf(y, 0) + left, count, pixels);
        }
    };
    if (streamedOntoCanvas(canvas, pictureSize, rowOf, partRow, at, sigma, opacity, opaque)) {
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

Image halved(const Image& image)
{
    const QSize size(image.width() / 2, image.height() / 2);
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    Image result = Image::uninitialized(size);
    if (result.isNull()) {
        return {};
    }
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            halvedRow(image.row(2 * k), image.row(2 * k + 1), size.width(), result.row(k));
        }
    });
    return result;
}

void halvedRow(const std::uint32_t* upper, const std::uint32_t* lower, int pixels, std::uint32_t* out)
{
    const auto* u = reinterpret_cast<const std::uint8_t*>(upper);
    const auto* l = reinterpret_cast<const std::uint8_t*>(lower);
    auto* o = reinterpret_cast<std::uint8_t*>(out);
    halvedRow(u, l, halvedBlocks(u, l, pixels, o), pixels, o);
}

namespace {

// The box a blur of rect reaches, when blursFromHalf.
std::optional<QRect> boxFromHalf(QSize canvasSize, QRect rect, double sigma)
{
    const QRect part = rect.intersected(QRect(QPoint(0, 0), canvasSize));
    const bool even = rect.x() % 2 == 0 && rect.y() % 2 == 0 && rect.width() % 2 == 0 && rect.height() % 2 == 0;
    if (!(sigma > 0) || part.isEmpty() || !even) {
        return std::nullopt;
    }
    const Reach reached = reachOnCanvas(part, canvasSize, sigma);
    if (reached.halvings != 1 || !reached.halvesExactly()) {
        return std::nullopt;
    }
    return reached.box;
}

} // namespace

bool blursFromHalf(QSize canvasSize, QRect rect, double sigma)
{
    return boxFromHalf(canvasSize, rect, sigma).has_value();
}

bool gaussianOntoCanvasFromHalf(Image& canvas, QSize pictureSize, const PictureRow& halfRow, QPoint at, double sigma,
                                float opacity, QRect opaque)
{
    const QRect rect(at, pictureSize);
    const std::optional<QRect> reached = canvas.isNull() ? std::nullopt : boxFromHalf(canvas.size(), rect, sigma);
    if (!reached) {
        return false;
    }
    // All on the grid of the halving: the box, the picture and its part on the canvas.
    const QRect box = halvedRect(*reached);
    const QRect picture = halvedRect(rect);
    const QRect part = halvedRect(rect.intersected(canvas.rect()));
    const int from = part.left() - box.left();
    const int to = from + part.width();
    const bool wholeRows = part.left() == picture.left() && part.width() == picture.width();
    const OntoCanvas onto(canvas, QRect(2 * box.topLeft(), 2 * box.size()), opaqueBlur(opaque, rect, canvas, sigma),
                          opacity);
    try {
        halvedBlurDoubledInto(
            4, box.size(), QRect(QPoint(0, 0), box.size()), fixedGaussianWeights(sigma / 2), Edges::transparent, 0,
            2 * box.height(), true,
            [&](int k, std::uint8_t* bytes) {
                auto* pixels = reinterpret_cast<std::uint32_t*>(bytes);
                const int y = box.top() + k;
                if (y < part.top() || y > part.bottom()) {
                    std::fill_n(pixels, box.width(), 0u);
                    return;
                }
                std::fill_n(pixels, from, 0u);
                if (wholeRows) {
                    halfRow(y - picture.top(), pixels + from);
                } else {
                    thread_local std::vector<std::uint32_t> row;
                    row.resize(static_cast<std::size_t>(picture.width()));
                    halfRow(y - picture.top(), row.data());
                    std::copy_n(row.data() + (part.left() - picture.left()), part.width(), pixels + from);
                }
                std::fill(pixels + to, pixels + box.width(), 0u);
            },
            [&](int y, std::uint8_t* own) { return onto.into(y, own); },
            [&](int y, const std::uint8_t* row) { onto.put(y, row); });
    } catch (const std::exception&) {
    }
    return true;
}

namespace {

// From this deviation on, a picture given at half size is blurred at a quarter of its size:
// the deviation left there, a pixel and a half or more, is smooth enough for an enlargement
// by four to keep, and the blur's rows cost about an eighth of those at half size.
constexpr double kQuarterFromSigma = 6.0;

// The deviation blurred at a quarter of the size for sigma at full size: the halving to a
// quarter and the enlargement by four spread the picture by some 3 px² of variance more
// than one halving and a doubling do, so the blur is that much less.
double quarterSigma(double sigma)
{
    return std::sqrt(sigma * sigma - 3) / 4;
}

// A row of width 4-byte pixels enlarged to four times its width, in widenedRow's sixteenths
// as cv::resize places bilinear pixels: output pixel 4k + p weighs pixel k 5/8 (p = 0, 3) or
// 7/8 (p = 1, 2) and its neighbour before (p = 0, 1) or after (p = 2, 3) the rest, an edge
// pixel standing for the one past it.
void quadrupledRow(const std::uint8_t* in, int width, std::int16_t* __restrict out)
{
    const auto pixel = [&](int k) {
        const std::uint8_t* own = in + 4 * k;
        const std::uint8_t* before = in + 4 * std::max(k - 1, 0);
        const std::uint8_t* after = in + 4 * std::min(k + 1, width - 1);
        std::int16_t* o = out + 16 * k;
        for (int c = 0; c < 4; ++c) {
            o[c] = static_cast<std::int16_t>(16 * (5 * own[c] + 3 * before[c]));
            o[4 + c] = static_cast<std::int16_t>(16 * (7 * own[c] + before[c]));
            o[8 + c] = static_cast<std::int16_t>(16 * (7 * own[c] + after[c]));
            o[12 + c] = static_cast<std::int16_t>(16 * (5 * own[c] + 3 * after[c]));
        }
    };
    pixel(0);
    for (int k = hasAvx2() ? BlurAvx2::quadrupledRow(in, width, out) : 1; k < width; ++k) {
        pixel(k);
    }
}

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

// A blur from a quarter of the size: its weights and the box of the canvas it reaches, at a
// quarter of the canvas's size.
struct QuarterBlur {
    std::vector<std::uint16_t> weights;
    QRect box;
};

std::optional<QuarterBlur> quarterBlurOf(QSize canvasSize, QRect rect, double sigma)
{
    if (!(sigma >= kQuarterFromSigma) || canvasSize.width() % 4 != 0 || canvasSize.height() % 4 != 0 ||
        !boxFromHalf(canvasSize, rect, sigma)) {
        return std::nullopt;
    }
    QuarterBlur blur{fixedGaussianWeights(quarterSigma(sigma)), {}};
    // Each output pixel reads the quarter pixels either side of it, each blurred from those
    // as far as the weights reach, each made of 4 x 4 pixels: no farther than reach(sigma),
    // which the caller's opaque part was measured by.
    const int weightsReach = static_cast<int>(blur.weights.size() / 2);
    if (4 * (weightsReach - zeroTaps(blur.weights)) + 4 > reach(sigma)) {
        return std::nullopt;
    }
    const QSize halfCanvas = canvasSize / 2;
    const QRect halfPart = halvedRect(rect.intersected(QRect(QPoint(0, 0), canvasSize)));
    blur.box = halvedRect(reachedRect(halfPart, halfCanvas, 1, weightsReach));
    return blur;
}

} // namespace

bool gaussianOntoCanvasFromQuarter(Image& canvas, QSize pictureSize, const PictureRow& halfRow, QPoint at,
                                   double sigma, float opacity, QRect opaque)
{
    const QRect rect(at, pictureSize);
    const std::optional<QuarterBlur> plan = canvas.isNull() ? std::nullopt : quarterBlurOf(canvas.size(), rect, sigma);
    if (!plan) {
        return false;
    }
    const QRect& box = plan->box;
    // The half picture on a transparent half canvas, halved once more as a box of it.
    const QRect halfPicture = halvedRect(rect);
    const QRect halfPart = halvedRect(rect.intersected(canvas.rect()));
    const QRect halfBox(2 * box.topLeft(), 2 * box.size());
    const QRect wholeBox(4 * box.topLeft(), 4 * box.size());
    // Each quarter row reads two half rows at once, so each has a row of its own.
    const auto rowOf = [&](int y, int r) {
        thread_local std::vector<std::uint32_t> rows[2];
        std::vector<std::uint32_t>& row = rows[r];
        row.resize(static_cast<std::size_t>(halfPicture.width()));
        halfRow(y, row.data());
        return static_cast<const std::uint32_t*>(row.data());
    };
    const OntoCanvas onto(canvas, wholeBox, opaqueBlur(opaque, rect, canvas, sigma), opacity);
    const auto width = static_cast<std::size_t>(4 * box.width());
    try {
        ImageThreads::forEachRowBand(wholeBox.height(), [&](int bandBegin, int bandEnd) {
            thread_local std::vector<std::uint8_t> blurred;
            thread_local std::vector<std::uint8_t> enlarged;
            blurred.resize(kRowsAtOnce * width);
            enlarged.resize(16 * static_cast<std::size_t>(box.width()));
            std::uint8_t* block[kRowsAtOnce];
            for (int j = 0; j < kRowsAtOnce; ++j) {
                block[j] = blurred.data() + static_cast<std::size_t>(j) * width;
            }
            const int firstSmall = std::clamp(bandBegin / 4 - 1, 0, box.height() - 1);
            int held = -kRowsAtOnce;
            BlurredRows rows(box.width(), box.height(), 4, plan->weights, Edges::transparent, firstSmall,
                             [&](int k, std::uint8_t* bytes) {
                                 halvedBoxRow(rowOf, halfPicture.topLeft(), halfPart, halfBox, k, bytes);
                             });
            quadrupledRows(
                box.width(), box.height(), bandBegin, bandEnd,
                [&](int y) {
                    if (y < held || y >= held + kRowsAtOnce) {
                        held = held < 0 ? firstSmall : y;
                        rows.rows(held, std::min(kRowsAtOnce, box.height() - held), 0, static_cast<int>(width), block);
                    }
                    return block[y - held];
                },
                [&](int y) { return onto.into(y, enlarged.data()); },
                [&](int y, const std::uint8_t* row) { onto.put(y, row); });
        });
    } catch (const std::exception&) {
    }
    return true;
}

int reach(double sigma)
{
    if (!(sigma > 0)) {
        return 0;
    }
    int halvings = 0;
    double remaining = sigma;
    while (remaining > halvingAbove(halvings)) {
        remaining /= 2;
        ++halvings;
    }
    int pixels = static_cast<int>(std::ceil(3 * remaining));  // fixedGaussianWeights' half width
    // Halving takes two pixels for one, and both it and the enlargement reach one more.
    for (int i = 0; i < halvings; ++i) {
        pixels = 2 * pixels + 3;
    }
    return pixels;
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
    const bool halvesOnce = sigma > halvingAbove(0) && sigma / 2 <= halvingAbove(1) && grey.width() >= 8 &&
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
