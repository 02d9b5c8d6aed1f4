#include "Playback/LaidPlanes.h"

#include "Compositor/AreaShrink.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Media/PixelConversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Planes of a picture of `size` (even sides) in one block, each row right after the one above.
struct Planes {
    std::shared_ptr<std::uint8_t> bytes;
    std::uint8_t* data[3] = {};
    int strides[3] = {};

    Planes(std::shared_ptr<std::uint8_t> block, QSize size) : bytes(std::move(block))
    {
        if (!bytes) {
            return;
        }
        const auto luma = static_cast<std::size_t>(size.width()) * size.height();
        data[0] = bytes.get();
        data[1] = data[0] + luma;
        data[2] = data[1] + luma / 4;
        strides[0] = size.width();
        strides[1] = strides[2] = size.width() / 2;
    }
    // A block from the pool the frames' bitmaps come from: a fresh one per frame would be
    // mapped and zeroed by the system page by page as it is first written, which took more
    // than all the writing itself.
    static Planes made(QSize size)
    {
        const auto bytes = static_cast<std::size_t>(size.width()) * size.height() * 3 / 2;
        const auto rowBytes = 4 * static_cast<std::size_t>(size.width());
        auto held = std::make_shared<Image>(
            Image::uninitialized(QSize(size.width(), static_cast<int>((bytes + rowBytes - 1) / rowBytes))));
        if (held->isNull()) {
            return Planes(nullptr, size);
        }
        std::uint8_t* block = held->qimage().bits();
        return Planes(std::shared_ptr<std::uint8_t>(std::move(held), block), size);
    }
    // Plane p at the pixel (x, y), both even.
    std::uint8_t* at(int p, int x, int y) const
    {
        const int shift = p == 0 ? 0 : 1;
        return data[p] + static_cast<std::ptrdiff_t>(y >> shift) * strides[p] + (x >> shift);
    }
    // Columns begin...end (even) of the row pair from y (even) copied from `from`.
    void copyPair(const Planes& from, int y, int begin, int end) const
    {
        if (end <= begin) {
            return;
        }
        for (int p = 0; p < 3; ++p) {
            const int bytes = p == 0 ? end - begin : (end - begin) / 2;
            std::memcpy(at(p, begin, y), from.at(p, begin, y), static_cast<std::size_t>(bytes));
            if (p == 0) {
                std::memcpy(at(0, begin, y + 1), from.at(0, begin, y + 1), static_cast<std::size_t>(bytes));
            }
        }
    }
};

} // namespace

std::optional<I420Planes> LaidPlanes::lay(const Compositor::LaidStill& still, const I420Planes& recording)
{
    const QSize size = still.under.size();
    const QRect& placed = still.placed;
    if (size.isEmpty() || size.width() % 2 != 0 || size.height() % 2 != 0 || placed.isEmpty()) {
        return std::nullopt;
    }
    if (!underPlanes_ || under_.qimage().cacheKey() != still.under.qimage().cacheKey() || under_.size() != size) {
        const Planes converted = Planes::made(size);
        if (!converted.bytes) {
            return std::nullopt;
        }
        const QImage& bgra = still.under.qimage();
        convertBgraToI420(bgra.constBits(), static_cast<int>(bgra.bytesPerLine()), size.width(), size.height(),
                          converted.data, converted.strides);
        under_ = still.under;
        underPlanes_ = converted.bytes;
    }
    const Planes under(underPlanes_, size);
    const Planes frame = Planes::made(size);
    if (!frame.bytes) {
        return std::nullopt;
    }

    // The recording's rows at their place, as samples (I420Planes::rowToYuva): the area
    // shrink mixes them as it mixes colours, and no colour is made but where one is blended.
    const int recordingWidth = recording.size.width();
    const AreaShrink::RowPairs pairs{recording.size, [&](int j, std::uint32_t* pixels) {
                                         recording.rowToYuva(j, 0, recordingWidth, pixels);
                                         recording.rowToYuva(j + 1, 0, recordingWidth, pixels + recordingWidth);
                                     }};
    std::optional<AreaShrink::Rows> shrinking;
    if (placed.size() != still.crop.size()) {
        shrinking.emplace(pairs, still.crop, placed.size());
        if (!shrinking->isValid()) {
            return std::nullopt;
        }
    }
    const int width = placed.width();
    const auto recordingRow = [&](int r, std::uint32_t* row) {
        if (shrinking) {
            shrinking->row(r, row);
        } else {
            recording.rowToYuva(still.crop.top() + r, still.crop.left(), width, row);
        }
    };

    // Columns [inner) take the recording's samples; [outer) holds placed, out to even columns.
    const int innerLeft = (placed.left() + 1) & ~1;
    const int innerRight = (placed.right() + 1) & ~1;
    const int outerLeft = placed.left() & ~1;
    const int outerRight = (placed.right() + 2) & ~1;
    const int side = still.cornerSide;
    ImageThreads::forEachRowBand(size.height() / 2, size.width(), [&](int begin, int end) {
        std::vector<std::uint32_t> samples(2 * static_cast<std::size_t>(width));
        std::vector<std::uint32_t> colours(static_cast<std::size_t>(width));
        std::vector<std::uint32_t> blended(2 * static_cast<std::size_t>(outerRight - outerLeft));
        for (int pair = begin; pair < end; ++pair) {
            const int y = 2 * pair;
            const bool in[2] = {y >= placed.top() && y <= placed.bottom(), y + 1 >= placed.top() && y + 1 <= placed.bottom()};
            if (!in[0] && !in[1]) {
                frame.copyPair(under, y, 0, size.width());
                continue;
            }
            frame.copyPair(under, y, 0, outerLeft);
            frame.copyPair(under, y, outerRight, size.width());
            for (int k = 0; k < 2; ++k) {
                if (in[k]) {
                    recordingRow(y + k - placed.top(), samples.data() + static_cast<std::size_t>(k) * width);
                }
            }
            // Columns a...b (even) of the pair composed as the frame composes them: what lies
            // under, the recording over it with its corners rounded, converted to samples.
            const auto blend = [&](int a, int b) {
                if (b <= a) {
                    return;
                }
                const int span = b - a;
                for (int k = 0; k < 2; ++k) {
                    std::uint32_t* row = blended.data() + static_cast<std::size_t>(k) * span;
                    std::memcpy(row, still.under.row(y + k) + a, 4 * static_cast<std::size_t>(span));
                    const int left = std::max(a, placed.left());
                    const int right = std::min(b, placed.right() + 1);
                    if (!in[k] || left >= right) {
                        continue;
                    }
                    const int from = left - placed.left();
                    yuvaToBgra(samples.data() + static_cast<std::size_t>(k) * width + from, right - left,
                               colours.data() + from);
                    if (still.roundRow) {
                        still.roundRow(y + k - placed.top(), width, colours.data());
                    }
                    Blend::sourceOverRow(row + (left - a), colours.data() + from, right - left);
                }
                std::uint8_t* const to[3] = {frame.at(0, a, y), frame.at(1, a, y), frame.at(2, a, y)};
                convertBgraToI420(reinterpret_cast<const std::uint8_t*>(blended.data()), 4 * span, span, 2, to,
                                  frame.strides);
            };
            if (!in[0] || !in[1]) {
                blend(outerLeft, outerRight);   // the pair holds the recording's top or bottom edge
                continue;
            }
            std::uint8_t* lumaUpper = frame.at(0, 0, y);
            std::uint8_t* lumaLower = frame.at(0, 0, y + 1);
            std::uint8_t* u = frame.at(1, 0, y);
            std::uint8_t* v = frame.at(2, 0, y);
            const std::uint32_t* upper = samples.data() + (innerLeft - placed.left());
            if (innerRight > innerLeft) {
                yuvaToPlanes(upper, upper + width, (innerRight - innerLeft) / 2, lumaUpper + innerLeft,
                          lumaLower + innerLeft, u + innerLeft / 2, v + innerLeft / 2);
            }
            const int r = y - placed.top();
            if (r < side || r + 1 >= placed.height() - side) {
                // Rows of the rounded corners: their squares blended, whole chroma pairs.
                blend(outerLeft, std::min(outerRight, (placed.left() + side + 1) & ~1));
                blend(std::max(outerLeft, (placed.right() + 1 - side) & ~1), outerRight);
            } else {
                blend(outerLeft, innerLeft);
                blend(innerRight, outerRight);
            }
        }
    });
    I420Planes planes;
    planes.owner = frame.bytes;
    planes.data = {frame.data[0], frame.data[1], frame.data[2]};
    planes.strides = {frame.strides[0], frame.strides[1], frame.strides[2]};
    planes.size = size;
    return planes;
}
