/*
 * Decides where a pass reads and writes, and helps it walk the rows. An unshared canvas is moved
 * into the result and both row sets point at it; otherwise in and out are separate bitmaps, and
 * copyRun has real copying to do.
 */
#include "Platform/Image/FrameRows.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace FrameRows {

Rows rowsOf(const Image& image)
{
    return {const_cast<std::uint8_t*>(image.qimage().constBits()), image.qimage().bytesPerLine()};
}

Target targetFor(Image& canvas)
{
    Target target;
    if (canvas.isUnshared()) {
        target.result = std::move(canvas);
        target.result.forgetOpaque();   // written in place
        target.in = rowsOf(target.result);
        target.out = target.in;
        return target;
    }
    target.result = Image::uninitialized(canvas.size());
    if (target.result.isNull()) {
        return target;
    }
    target.in = rowsOf(canvas);
    target.out = rowsOf(target.result);
    return target;
}

void prefetchRow(const Pixel* row, int count)
{
    const auto* bytes = reinterpret_cast<const char*>(row);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * sizeof(Pixel); i += 64) {
        // One request per 64 bytes, or 16 pixels; the 1 announces a write.
        __builtin_prefetch(bytes + i, 1);
    }
}

void copyRun(const Pixel* in, Pixel* out, int count)
{
    if (in != out && count > 0) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * sizeof(Pixel));
    }
}

std::uint64_t newCallToken()
{
    static std::atomic<std::uint64_t> last {0};
    // Tokens start at 1, so none equals the 0 of a fresh RowBlocks state.
    return ++last;
}

} // namespace FrameRows
