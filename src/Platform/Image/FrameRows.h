#pragma once

#include "Platform/Image/Image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The scaffolding of whole-frame passes over premultiplied ARGB32 pixels: rows taken as
// raw pointers for the worker threads, the bitmap a pass writes, per-thread scratch rows,
// and rows made on demand a block at a time.
namespace FrameRows {

using Pixel = std::uint32_t;

// Scratch rows of each worker thread, grown once and kept: no allocation per frame. Slot
// tells apart the rows one pass holds at once.
template <class T, int Slot>
T* scratch(std::size_t count)
{
    thread_local std::vector<T> buffer;
    if (buffer.size() < count) {
        buffer.resize(count);
    }
    return buffer.data();
}

// Rows of a bitmap as raw pointers, taken once so worker threads never touch the QImage.
struct Rows {
    std::uint8_t* bits = nullptr;
    std::ptrdiff_t stride = 0;
    Pixel* operator[](int y) const { return reinterpret_cast<Pixel*>(bits + stride * y); }
};

// A pass that writes an image it did not make through these calls forgetOpaque on it first.
Rows rowsOf(const Image& image);

// The bitmap a pass writes: the canvas itself when no other image shares its pixels,
// otherwise a new one. `in` then reads the canvas, `out` writes the result; result is
// null when no bitmap could be made.
struct Target {
    Image result;
    Rows in;
    Rows out;
};

Target targetFor(Image& canvas);

// A whole-canvas pass streams rows from memory; a row spans pages, where the hardware
// prefetcher stops, so a pass asks for the row it needs next ahead of time.
void prefetchRow(const Pixel* row, int count);

// count pixels of in into out, unless they are the same row.
void copyRun(const Pixel* in, Pixel* out, int count);

// A token new to each pass, so that rows kept by a thread from an earlier pass are not
// taken for this one's.
std::uint64_t newCallToken();

// Rows made when first asked for, a block at a time, and kept by each thread until the
// next call: two blocks, so that a row and the one below it are at hand together.
constexpr int kBlockRows = 8;

template <int Slot, int BlockRows = kBlockRows>
struct RowBlocks {
    // Row j of rowCount rows of width pixels; make(first, count, out) writes rows
    // first ... first + count - 1 at out, width apart. The block holding row keep stays.
    template <class Make>
    static const Pixel* row(std::uint64_t token, int width, int rowCount, int j, int keep, Make make)
    {
        struct State {
            std::uint64_t token = 0;
            std::array<int, 2> first {0, 0};
            std::array<int, 2> count {0, 0};
            int next = 0;
        };
        thread_local State s;
        const auto w = static_cast<std::size_t>(width);
        Pixel* blocks = scratch<Pixel, Slot>(2 * BlockRows * w);
        if (s.token != token) {
            s = State {};
            s.token = token;
        }
        const auto holds = [&](int b, int r) { return r >= s.first[b] && r < s.first[b] + s.count[b]; };
        const auto at = [&](int b, int r) {
            return blocks + (static_cast<std::size_t>(b * BlockRows) + static_cast<std::size_t>(r - s.first[b])) * w;
        };
        for (int b = 0; b < 2; ++b) {
            if (holds(b, j)) {
                return at(b, j);
            }
        }
        int b = s.next;
        if (holds(b, keep)) {
            b ^= 1;
        }
        s.first[b] = j;
        s.count[b] = std::min(BlockRows, rowCount - j);
        make(j, s.count[b], blocks + static_cast<std::size_t>(b * BlockRows) * w);
        s.next = b ^ 1;
        return at(b, j);
    }
};

} // namespace FrameRows
