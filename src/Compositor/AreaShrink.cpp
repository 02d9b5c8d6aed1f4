#include "Compositor/AreaShrink.h"

#include "Compositor/AreaShrinkKernels.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ParallelRows.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace AreaShrink {
namespace {

using AreaShrinkKernels::kColumnBits;
using AreaShrinkKernels::kRowBits;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;
using ProcessorFeatures::hasAvx512Vnni;

// Weights of one axis: output i mixes source indices first[i] ... first[i] + taps - 1
// with weights summing to 1 << bits (taps that cover nothing weigh 0). At least three
// taps where the source has three pixels, so every shrink by up to 2 takes the fast path.
struct Axis {
    int taps = 0;
    std::vector<int> first;
    std::vector<std::int32_t> weights;  // taps per output
};

Axis axisOf(int from, int to, int bits)
{
    const double scale = static_cast<double>(from) / to;
    const std::int32_t one = 1 << bits;
    Axis axis;
    axis.taps = std::min(std::max(static_cast<int>(std::ceil(scale)) + 1, 3), from);
    axis.first.resize(static_cast<std::size_t>(to));
    axis.weights.assign(static_cast<std::size_t>(to) * axis.taps, 0);
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = std::min((i + 1) * scale, static_cast<double>(from));
        const int base = std::clamp(static_cast<int>(std::floor(begin)), 0, from - axis.taps);
        axis.first[static_cast<std::size_t>(i)] = base;
        std::int32_t* w = axis.weights.data() + static_cast<std::size_t>(i) * axis.taps;
        std::int32_t sum = 0;
        int heaviest = 0;
        for (int t = 0; t < axis.taps; ++t) {
            const double covered = std::min(end, base + t + 1.0) - std::max(begin, base + t + 0.0);
            w[t] = covered > 0 ? static_cast<std::int32_t>(std::lround(covered / (end - begin) * one)) : 0;
            sum += w[t];
            heaviest = w[t] > w[heaviest] ? t : heaviest;
        }
        // Rounding may leave the sum a unit off: a flat picture stays exactly flat.
        w[heaviest] += one - sum;
    }
    return axis;
}





// Three taps per output pixel: the first two mixed by one multiply-add of interleaved
// channels, the third by another. pairs holds, per two output pixels, (w0, w1) four times
// for each, then (w2, 0) four times for each.
std::int16_t* pairsAt(std::vector<std::int16_t>& pairs, int x)
{
    return pairs.data() + 32 * static_cast<std::size_t>(x / 2) + 8 * (x % 2);
}





void mixAnyColumns(const std::int16_t* mixed, const Axis& axis, int width, std::uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        const std::int16_t* p = mixed + 4 * axis.first[static_cast<std::size_t>(x)];
        const std::int32_t* w = axis.weights.data() + static_cast<std::size_t>(x) * axis.taps;
        for (int c = 0; c < 4; ++c) {
            std::int64_t s = 0;
            for (int t = 0; t < axis.taps; ++t) {
                s += std::int64_t{w[t]} * p[4 * t + c];
            }
            out[4 * x + c] = static_cast<std::uint8_t>((s + (1 << (kColumnBits + 6))) >> (kColumnBits + 7));
        }
    }
}

// The weights of a three-tap axis laid out for mixThreeColumns.
std::vector<std::int16_t> interleavedPairs(const Axis& axis)
{
    std::vector<std::int16_t> pairs;
    if (axis.taps != 3) {
        return pairs;
    }
    const int width = static_cast<int>(axis.first.size());
    pairs.assign(32 * static_cast<std::size_t>((width + 1) / 2), 0);
    for (int x = 0; x < width; ++x) {
        const std::int32_t* w = axis.weights.data() + 3 * static_cast<std::size_t>(x);
        std::int16_t* at = pairsAt(pairs, x);
        for (int c = 0; c < 4; ++c) {
            at[2 * c] = static_cast<std::int16_t>(w[0]);
            at[2 * c + 1] = static_cast<std::int16_t>(w[1]);
            at[16 + 2 * c] = static_cast<std::int16_t>(w[2]);
        }
    }
    return pairs;
}

// The windows and tables of a three-tap axis for AreaShrinkAvx512::mixThreeColumns; none
// where some four output pixels take taps farther apart than one window holds.
struct Groups {
    std::vector<int> windows;
    std::vector<AreaShrinkAvx512::GroupTable> tables;
};

Groups groupsOf(const Axis& axis)
{
    Groups groups;
    if (axis.taps != 3) {
        return groups;
    }
    const int width = static_cast<int>(axis.first.size());
    const int count = (width + 15) / 16 * 4;
    groups.windows.assign(static_cast<std::size_t>(count), axis.first.back());
    groups.tables.assign(static_cast<std::size_t>(count), {});
    for (int x = 0; x < width; ++x) {
        const auto g = static_cast<std::size_t>(x / 4);
        if (x % 4 == 0) {
            groups.windows[g] = axis.first[static_cast<std::size_t>(x)];
        }
        const int offset = axis.first[static_cast<std::size_t>(x)] - groups.windows[g];
        if (offset + 2 > AreaShrinkAvx512::kWindowPixels) {
            return {};
        }
        const std::int32_t* w = axis.weights.data() + 3 * static_cast<std::size_t>(x);
        AreaShrinkAvx512::GroupTable& table = groups.tables[g];
        const int lane = 8 * (x % 4);
        for (int c = 0; c < 4; ++c) {
            table.picks[lane + 2 * c] = static_cast<std::int16_t>(4 * offset + c);
            table.picks[lane + 2 * c + 1] = static_cast<std::int16_t>(4 * (offset + 1) + c);
            table.firstTwo[lane + 2 * c] = static_cast<std::int16_t>(w[0]);
            table.firstTwo[lane + 2 * c + 1] = static_cast<std::int16_t>(w[1]);
            table.third[lane + 2 * c] = static_cast<std::int16_t>(w[2]);
        }
    }
    return groups;
}

// Tells one shrink's rows kept by a thread from another's.
std::uint64_t nextToken()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Rows a shrink makes as it reads them, kept on each thread in slots of their own kind.
enum class KeptKind { pair, halved };

// This thread's slot for `key` (key modulo `count`) of the shrink with `token`: `pixels`
// pixels made by make(pixels) unless the slot holds them already. A slot's pixels stay put
// while other slots are made.
template <KeptKind Kind, class Make>
const std::uint32_t* keptRows(std::uint64_t token, int key, int count, int pixels, const Make& make)
{
    struct Slot {
        std::uint64_t token = 0;
        int key = -1;
        std::vector<std::uint32_t> pixels;
    };
    thread_local std::vector<Slot> kept;
    if (kept.size() < static_cast<std::size_t>(count)) {
        kept.resize(static_cast<std::size_t>(count));
    }
    Slot& slot = kept[static_cast<std::size_t>(key) % static_cast<std::size_t>(count)];
    if (slot.token != token || slot.key != key) {
        slot.pixels.resize(static_cast<std::size_t>(pixels));
        make(slot.pixels.data());
        slot.token = token;
        slot.key = key;
    }
    return slot.pixels.data();
}

} // namespace

struct Rows::Plan {
    Axis across;
    Axis down;
    std::vector<std::int16_t> pairs;
    Groups groups;
    // The rounding 16-bit multiply takes weights below 1: rows are shrunk, not just copied.
    bool threeRows = false;
    // Halved rows kept on each thread: an output row's taps and the next rows' first.
    int keptHalvedRows = 0;
};

Rows::Rows(const Image& image, QSize size, From from)
    : image_(image),
      source_(from == From::halvedImage ? QSize(image.width() / 2, image.height() / 2) : image.size()),
      halving_(from == From::halvedImage),
      size_(size)
{
    token_ = nextToken();
    if (image.isNull() || source_.isEmpty() || size.isEmpty() || size.width() > source_.width()
        || size.height() > source_.height()) {
        return;
    }
    plan_ = planOf(source_, size);
}

Rows::Rows(const RowPairs& pairs, QRect crop, QSize size, From from)
    : pairs_(&pairs),
      origin_(crop.topLeft()),
      source_(from == From::halvedImage ? QSize(crop.width() / 2, crop.height() / 2) : crop.size()),
      halving_(from == From::halvedImage),
      size_(size)
{
    token_ = nextToken();
    if (!pairs.made || pairs.size.height() % 2 != 0 || !QRect(QPoint(0, 0), pairs.size).contains(crop)
        || source_.isEmpty() || size.isEmpty() || size.width() > source_.width() || size.height() > source_.height()) {
        return;
    }
    plan_ = planOf(source_, size);
}

std::shared_ptr<const Rows::Plan> Rows::planOf(QSize from, QSize to)
{
    // The wide columns' tables are made only where the processor has the lanes for them.
    const bool wide = hasAvx512();
    struct Kept {
        QSize from;
        QSize to;
        bool wide = false;
        std::shared_ptr<const Plan> plan;
    };
    static std::mutex lock;
    static Kept kept[4];
    static int next = 0;
    {
        const std::lock_guard guard(lock);
        for (const Kept& k : kept) {
            if (k.plan && k.from == from && k.to == to && k.wide == wide) {
                return k.plan;
            }
        }
    }
    auto plan = std::make_shared<Plan>();
    plan->across = axisOf(from.width(), to.width(), kColumnBits);
    plan->down = axisOf(from.height(), to.height(), kRowBits);
    plan->pairs = interleavedPairs(plan->across);
    if (wide) {
        plan->groups = groupsOf(plan->across);
    }
    plan->threeRows = plan->down.taps == 3 && to.height() < from.height();
    plan->keptHalvedRows = std::max(plan->down.taps + 2, 8);
    const std::lock_guard guard(lock);
    kept[next] = {from, to, wide, plan};
    next = (next + 1) % 4;
    return plan;
}

Rows::~Rows() = default;

const std::uint8_t* Rows::pictureRow(int r) const
{
    if (pairs_ == nullptr) {
        return reinterpret_cast<const std::uint8_t*>(image_.row(r));
    }
    // Pair p lives in slot p modulo the slots, so the rows one output row (or one halved
    // row) reads never share one.
    const int row = origin_.y() + r;
    const int top = row & ~1;
    const int width = pairs_->size.width();
    const std::uint32_t* pair =
        keptRows<KeptKind::pair>(token_, top / 2, plan_->keptHalvedRows, 2 * width,
                                 [&](std::uint32_t* pixels) { pairs_->made(top, pixels); });
    return reinterpret_cast<const std::uint8_t*>(pair + static_cast<std::ptrdiff_t>(row - top) * width + origin_.x());
}

const std::uint8_t* Rows::sourceRow(int j) const
{
    if (!halving_) {
        return pictureRow(j);
    }
    // Halved row j lives in slot j modulo the slots, so an output row's taps never share
    // one, and rows made in order make each halved row once (twice at a band's edge).
    return reinterpret_cast<const std::uint8_t*>(
        keptRows<KeptKind::halved>(token_, j, plan_->keptHalvedRows, source_.width(), [&](std::uint32_t* pixels) {
            Blur::halvedRow(reinterpret_cast<const std::uint32_t*>(pictureRow(2 * j)),
                            reinterpret_cast<const std::uint32_t*>(pictureRow(2 * j + 1)), source_.width(), pixels);
        }));
}

void Rows::mixRow(int y, std::int16_t* mixed) const
{
    const Axis& down = plan_->down;
    const int channels = 4 * source_.width();
    thread_local std::vector<std::uint32_t> sums;
    thread_local std::vector<const std::uint8_t*> rows;
    rows.resize(static_cast<std::size_t>(down.taps));
    const int first = down.first[static_cast<std::size_t>(y)];
    for (int t = 0; t < down.taps; ++t) {
        rows[static_cast<std::size_t>(t)] = sourceRow(first + t);
    }
    const std::int32_t* weights = down.weights.data() + static_cast<std::size_t>(y) * down.taps;
    if (plan_->threeRows && hasAvx512()) {
        // The rows the next output row takes that this one does not (it moves down one or two).
        // Halved rows are made where they are read, from rows the halving reads in order.
        const std::uint8_t* ahead[2] = {nullptr, nullptr};
        if (y + 1 < size_.height() && !halving_ && pairs_ == nullptr) {
            const int next = down.first[static_cast<std::size_t>(y) + 1];
            for (int j = std::max(next, first + 3), k = 0; j <= next + 2 && k < 2; ++j, ++k) {
                ahead[k] = reinterpret_cast<const std::uint8_t*>(image_.row(j));
            }
        }
        AreaShrinkAvx512::mixThreeRows(rows.data(), weights, channels, mixed, ahead);
    } else if (plan_->threeRows && hasAvx2()) {
        AreaShrinkAvx2::mixThreeRows(rows.data(), weights, channels, mixed);
    } else if (plan_->threeRows) {
        AreaShrinkKernels::mixThreeRows(rows.data(), weights, 0, channels, mixed);
    } else {
        sums.resize(static_cast<std::size_t>(channels));
        if (hasAvx2()) {
            AreaShrinkAvx2::mixRows(rows.data(), weights, down.taps, channels, sums.data(), mixed);
        } else {
            AreaShrinkKernels::mixRows(rows.data(), weights, down.taps, channels, sums.data(), mixed);
        }
    }
}

void Rows::row(int y, std::uint32_t* out) const
{
    const Axis& across = plan_->across;
    const auto width = static_cast<std::size_t>(size_.width());
    // The wide columns' kernel makes two rows at once, reading its tables once for both:
    // the second is kept for the next call on this thread, which is for it where rows are
    // made in order.
    struct Kept {
        std::uint64_t token = 0;
        int y = -1;
        std::vector<std::uint32_t> pixels;
    };
    thread_local Kept kept;
    if (kept.token == token_ && kept.y == y) {
        std::memcpy(out, kept.pixels.data(), 4 * width);
        kept.token = 0;
        return;
    }
    // Room after each row for the last windows of the wide columns' kernel.
    const auto room = static_cast<std::size_t>(4 * source_.width() + AreaShrinkAvx512::kWindowSlack);
    thread_local std::vector<std::int16_t> mixedRows[2];
    const bool wide = !plan_->groups.windows.empty() && hasAvx512();
    const int rowCount = wide && y + 1 < size_.height() ? 2 : 1;
    const std::int16_t* mixed[2] = {};
    for (int r = 0; r < rowCount; ++r) {
        std::vector<std::int16_t>& buffer = mixedRows[r];
        buffer.resize(room);
        mixRow(y + r, buffer.data());
        mixed[r] = buffer.data();
    }
    auto* target = reinterpret_cast<std::uint8_t*>(out);
    if (wide) {
        kept.token = 0;
        kept.pixels.resize(width);
        std::uint8_t* outs[2] = {target, reinterpret_cast<std::uint8_t*>(kept.pixels.data())};
        const auto& groups = plan_->groups;
        if (hasAvx512Vnni()) {
            AreaShrinkAvx512Vnni::mixThreeColumns(mixed, rowCount, groups.windows.data(), groups.tables.data(),
                                                  size_.width(), outs);
        } else {
            AreaShrinkAvx512::mixThreeColumns(mixed, rowCount, groups.windows.data(), groups.tables.data(),
                                              size_.width(), outs);
        }
        if (rowCount == 2) {
            kept.token = token_;
            kept.y = y + 1;
        }
    } else if (across.taps == 3 && hasAvx2()) {
        AreaShrinkAvx2::mixThreeColumns(mixed[0], across.first.data(), plan_->pairs.data(), size_.width(), target);
    } else if (across.taps == 3) {
        AreaShrinkKernels::mixThreeColumns(mixed[0], across.first.data(), plan_->pairs.data(), 0, size_.width(),
                                           target);
    } else {
        mixAnyColumns(mixed[0], across, size_.width(), target);
    }
}

Image shrunk(const Image& image, QSize size)
{
    const Rows rows(image, size);
    if (!rows.isValid()) {
        return {};
    }
    Image result = Image::uninitialized(size);
    if (result.isNull()) {
        return {};
    }
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            rows.row(y, result.row(y));
        }
    });
    return result;
}

} // namespace AreaShrink
