/*
 * Writes an animated GIF frame by frame, storing after the first frame just the rectangle that
 * changed. addFrame() compares the frame with the one before and maps the rectangle to palette
 * indexes; without an earlier frame, or when too many pixels fit the palette badly, it makes a new
 * palette and maps the whole canvas. The indexes then go from mapPixels() to commitShown(), which
 * tracks the decoder's canvas, and to encodeImage(), which packs them with LZW. The header waits
 * for the first palette, and finish() must run last to write the trailer and close the file.
 */
#include "Platform/Media/GifWriter.h"

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/FilterGraph.h"

#include <fmt/format.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kColors = 255;              // the palette's colours; the last index is transparent
// Equal to kColors, so it lies past the end of the palette array and must be tested for before any
// lookup there.
constexpr std::uint8_t kTransparent = 255;
// A changed pixel further than this (squared, summed over the channels) from every colour of
// the palette is shown poorly; a frame with more such pixels than kPoorShare of the canvas
// (and at least kPoorMinimum) gets a palette of its own.
constexpr int kPoorDistance = 3 * 20 * 20;
constexpr double kPoorShare = 0.01;
// Decides for canvases under 6400 pixels, where one percent would be fewer than 64.
constexpr int kPoorMinimum = 64;
// The colour cube's side in the mapping table: 6 bits a channel.
constexpr int kCubeBits = 6;

// An 8x8 Bayer matrix scaled to -4 … 3: a dither that depends on the position alone.
constexpr std::array<std::array<int, 8>, 8> kBayer = [] {
    std::array<std::array<int, 8>, 8> m{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int v = 0;
            for (int bit = 0; bit < 3; ++bit) {
                const int xb = (x >> bit) & 1;
                const int yb = (y >> bit) & 1;
                // Interleaves the bits of x ^ y and y, lowest bits first into the highest places,
                // for a value of 0 to 63. At x = 1, y = 0 that is 32, which scales to 0; at x = 0,
                // y = 1 it is 48, which scales to 2.
                v |= ((xb ^ yb) << (5 - 2 * bit)) | (yb << (4 - 2 * bit));
            }
            m[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = v / 8 - 4;
        }
    return m;
}();

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The squared distance, at most 3 * 255 * 255 = 195075, to be compared with other squares such as
// kPoorDistance.
int distance(Rgb a, int r, int g, int b)
{
    const int dr = a.r - r;
    const int dg = a.g - g;
    const int db = a.b - b;
    return dr * dr + dg * dg + db * db;
}

// GIF's variable-length LZW, codes packed into sub-blocks of at most 255 bytes.
class LzwEncoder {
public:
    LzwEncoder(std::vector<std::uint8_t>& out, int minimumCodeSize)
        : out_(out), minimum_(minimumCodeSize), clear_(1 << minimumCodeSize), end_(clear_ + 1)
    {
        out_.push_back(static_cast<std::uint8_t>(minimum_));
        // Sets the code size that put() needs, so it comes before the first clear code.
        reset();
        put(clear_);
    }

    // Extends the held string by one index. If the longer string has a code, that code becomes the
    // prefix and nothing is written; otherwise the prefix is written, the longer string gets the
    // next code, and the index starts a new string.
    void add(std::uint8_t index)
    {
        if (prefix_ < 0) {
            prefix_ = index;
            return;
        }
        // Codes stay below 4096, so a key fits in 20 bits and never equals kEmpty.
        const std::uint32_t key = static_cast<std::uint32_t>(prefix_) << 8 | index;
        std::size_t slot = (key * 2654435761u) >> (32 - kHashBits);
        // Linear probing ends because the table holds fewer than 4096 strings in its 8192 slots.
        // The empty slot found is where the new string goes.
        while (keys_[slot] != kEmpty) {
            if (keys_[slot] == key) {
                prefix_ = codes_[slot];
                return;
            }
            slot = (slot + 1) & (kHashSize - 1);
        }
        put(prefix_);
        if (next_ < 4096) {
            keys_[slot] = key;
            codes_[slot] = static_cast<std::int16_t>(next_);
            // The decoder widens its codes once the code just made needs the next bit.
            if (next_ == (1 << codeSize_) && codeSize_ < 12)
                ++codeSize_;
            ++next_;
        } else {
            // The clear code is written at the current width; reset() then forgets all strings and
            // returns to the narrow one, as the decoder does on reading it.
            put(clear_);
            reset();
        }
        prefix_ = index;
    }

    void finish()
    {
        if (prefix_ >= 0)
            put(prefix_);
        put(end_);
        // Fewer than 8 bits are left here; the unused high bits of this last byte are zero.
        if (bits_ > 0)
            block_.push_back(static_cast<std::uint8_t>(buffer_ & 0xff));
        flushBlock();
        // A block of length zero ends the image data.
        out_.push_back(0);
    }

private:
    static constexpr int kHashBits = 13;
    static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    void reset()
    {
        keys_.fill(kEmpty);
        codeSize_ = minimum_ + 1;
        next_ = end_ + 1;
    }

    // Adds a code above the bits still waiting, lowest bit first. Fewer than 8 bits wait between
    // calls and a code has at most 12, so 32 bits hold both.
    void put(int code)
    {
        buffer_ |= static_cast<std::uint32_t>(code) << bits_;
        bits_ += codeSize_;
        while (bits_ >= 8) {
            block_.push_back(static_cast<std::uint8_t>(buffer_ & 0xff));
            buffer_ >>= 8;
            bits_ -= 8;
            // A sub-block's length is a single byte, so a full block goes out at 255.
            if (block_.size() == 255)
                flushBlock();
        }
    }

    void flushBlock()
    {
        if (block_.empty())
            return;
        out_.push_back(static_cast<std::uint8_t>(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }

    std::vector<std::uint8_t>& out_;
    const int minimum_;
    const int clear_;
    const int end_;
    int codeSize_ = 0;
    int next_ = 0;
    // The code of the string matched so far; -1 until the first index comes.
    int prefix_ = -1;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
    std::vector<std::uint8_t> block_;
    std::array<std::uint32_t, kHashSize> keys_{};
    std::array<std::int16_t, kHashSize> codes_{};
};

void putShort(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// The smallest number of bits, at least 1, that can number the entries: 4 entries take 2 bits, 5
// take 3.
int bitsFor(int entries)
{
    int bits = 1;
    while ((1 << bits) < entries)
        ++bits;
    return bits;
}

}   // namespace

// Picks the nearest rate that divides 100, since GIF delays are whole centiseconds. 30 becomes 25,
// a delay of 4. The list falls and a later rate must be strictly nearer, so 15, as far from 20 as
// from 10, becomes 20.
int gifFrameRate(int framesPerSecond)
{
    static constexpr int kRates[] = {50, 25, 20, 10, 5, 4, 2, 1};
    int best = 1;
    for (int rate : kRates)
        if (std::abs(rate - framesPerSecond) < std::abs(best - framesPerSecond))
            best = rate;
    return best;
}

struct GifWriter::Impl {
    std::filesystem::path path;
    QSize size;
    int delay = 4;
    std::FILE* file = nullptr;
    bool finished = false;
    int palettes = 0;

    std::array<Rgb, kColors> palette{};
    // True while the palette in use is the one in the file's header; otherwise each image must
    // carry its own table.
    bool paletteIsGlobal = true;
    // The colour cube's nearest palette index, filled as colours come; -1 not known yet.
    std::vector<std::int16_t> nearest;
    QImage previous;                 // the last frame as given
    // Differs from `previous` in that it holds palette colours, after dithering and rounding, not
    // the colours asked for.
    std::vector<Rgb> shown;          // what a decoder shows now
    // The last mapped rectangle, row by row without padding; commitShown() and encodeImage() read
    // it.
    std::vector<std::uint8_t> indexes;
    std::vector<std::uint8_t> frameBytes;
    std::int64_t bytesWritten = 0;

    MediaError error(const std::string& what) const { return {path.string(), what}; }

    ~Impl()
    {
        if (file)
            std::fclose(file);
    }

    Result<void, MediaError> write(const std::vector<std::uint8_t>& bytes)
    {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            return fail(error(std::string("Could not write the GIF: ") + std::strerror(errno)));
        // Counts a buffer only once all of it has been accepted.
        bytesWritten += static_cast<std::int64_t>(bytes.size());
        return {};
    }

    // The 255 colours libavfilter's palette generator picks for the frame.
    Result<void, MediaError> makePalette(const QImage& frame)
    {
        auto graph = FilterGraph::create(
            FilterGraph::Kind::video,
            fmt::format("video_size={}x{}:pix_fmt=bgra:time_base=1/100:pixel_aspect=1/1", size.width(), size.height()),
            fmt::format("palettegen=max_colors={}:reserve_transparent=0:stats_mode=full", kColors), path.string());
        if (!graph)
            return fail(graph.error());
        std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
        picture->format = AV_PIX_FMT_BGRA;
        picture->width = size.width();
        picture->height = size.height();
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            return fail(error("Out of memory"));
        // Copied row by row because FFmpeg may pad its rows beyond width * 4 bytes.
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0], frame.constScanLine(y),
                        static_cast<std::size_t>(size.width()) * 4);
        picture->pts = 0;
        // push() leaves the picture blank, so the same AVFrame can take the palette from pull()
        // below.
        if (auto pushed = (*graph)->push(picture.get()); !pushed)
            return pushed;
        // The palette generator gives its result only at the end of its input, so each palette
        // takes a graph of its own.
        if (auto ended = (*graph)->push(nullptr); !ended)
            return ended;
        auto got = (*graph)->pull(picture.get());
        if (!got)
            return fail(got.error());
        if (!*got)
            return fail(error("No palette came from the frame"));
        // A 16x16 picture, one colour a pixel, BGRA in memory.
        for (int i = 0; i < kColors; ++i) {
            // Colour 17 lies in row 1, column 1; its bytes are blue, green, red, hence the
            // reversed order.
            const std::uint8_t* p = picture->data[0] + static_cast<std::ptrdiff_t>(i / 16) * picture->linesize[0] + (i % 16) * 4;
            palette[static_cast<std::size_t>(i)] = Rgb{p[2], p[1], p[0]};
        }
        // Forgets all 262144 remembered cells, since their indexes belong to the palette just
        // replaced.
        nearest.assign(std::size_t{1} << (3 * kCubeBits), -1);
        ++palettes;
        return {};
    }

    std::uint8_t nearestIndex(int r, int g, int b)
    {
        constexpr int shift = 8 - kCubeBits;
        // Six bits of each channel form the key: 200, 100, 50 become 50, 25, 12 and so 50 * 4096 +
        // 25 * 64 + 12 = 206412. That cell's middle is 202, 102, 50.
        const std::size_t key = static_cast<std::size_t>((r >> shift) << (2 * kCubeBits) | (g >> shift) << kCubeBits | (b >> shift));
        std::int16_t& known = nearest[key];
        if (known < 0) {
            // The middle of the cube's cell stands for every colour in it.
            const int half = 1 << (shift - 1);
            const int cr = ((r >> shift) << shift) + half;
            const int cg = ((g >> shift) << shift) + half;
            const int cb = ((b >> shift) << shift) + half;
            int best = 0;
            int bestDistance = std::numeric_limits<int>::max();
            for (int i = 0; i < kColors; ++i) {
                const int d = distance(palette[static_cast<std::size_t>(i)], cr, cg, cb);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            known = static_cast<std::int16_t>(best);
        }
        return static_cast<std::uint8_t>(known);
    }

    // Maps the rectangle's pixels into `indexes`: transparent where the frame shows what the
    // decoder shows already (`whole` false), the palette's colour otherwise. False when
    // too many changed pixels are shown poorly by the palette.
    bool mapPixels(const QImage& frame, const QRect& rect, bool whole)
    {
        // Only `indexes` and the table of nearest colours change here, not `shown`, so an attempt
        // that returns false leaves the canvas model as it was.
        indexes.resize(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()));
        const std::int64_t area = static_cast<std::int64_t>(size.width()) * size.height();
        const std::int64_t tolerated = std::max<std::int64_t>(kPoorMinimum, static_cast<std::int64_t>(area * kPoorShare));
        std::int64_t poor = 0;
        std::size_t out = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* before = whole ? nullptr : reinterpret_cast<const QRgb*>(previous.constScanLine(y));
            const auto& dither = kBayer[static_cast<std::size_t>(y & 7)];
            Rgb* showing = shown.data() + static_cast<std::ptrdiff_t>(y) * size.width();
            for (int x = rect.left(); x <= rect.right(); ++x, ++out) {
                const QRgb pixel = row[x];
                // The mask leaves alpha out: a pixel that differs in alpha alone counts as
                // unchanged.
                if (before && (before[x] & 0xffffff) == (pixel & 0xffffff)) {
                    indexes[out] = kTransparent;
                    continue;
                }
                const int r = qRed(pixel);
                const int g = qGreen(pixel);
                const int b = qBlue(pixel);
                const int d = dither[static_cast<std::size_t>(x & 7)];
                // The dither is added before the lookup and clamped to a byte. An equal pixel at
                // the same place gets the same index as long as the palette stays, so still areas
                // do not flicker.
                const std::uint8_t index =
                    nearestIndex(std::clamp(r + d, 0, 255), std::clamp(g + d, 0, 255), std::clamp(b + d, 0, 255));
                const Rgb colour = palette[index];
                // Measured against the pixel without its dither. An error of 20 in each channel
                // gives 1200 and passes; 21 gives 1323 and counts as poor. A whole mapping never
                // gives up, as there is no better palette to turn to.
                if (distance(colour, r, g, b) > kPoorDistance && ++poor > tolerated && !whole)
                    return false;
                // A changed pixel may still round to the colour already on the canvas; marking it
                // transparent makes longer runs for the LZW coder.
                if (!whole && showing[x] == colour) {
                    indexes[out] = kTransparent;
                } else {
                    indexes[out] = index;
                }
            }
        }
        return true;
    }

    // Must run while `palette` is still the one the indexes were mapped with. Transparent pixels
    // keep what the canvas had.
    void commitShown(const QRect& rect)
    {
        std::size_t at = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            Rgb* showing = shown.data() + static_cast<std::ptrdiff_t>(y) * size.width();
            for (int x = rect.left(); x <= rect.right(); ++x, ++at)
                if (indexes[at] != kTransparent)
                    showing[x] = palette[indexes[at]];
        }
    }

    // The image descriptor, its colour table when it needs one, and its pixels; the index
    // that stands for transparent in them.
    int encodeImage(const QRect& rect, std::vector<std::uint8_t>& out)
    {
        // A frame of a later palette carries the colours it uses; one of the first palette
        // does too when so few colours shorten its codes by more than the table costs.
        std::array<int, 256> remap;
        // Maps a palette index to its place in a local table, in order of first use; -1 marks a
        // colour the image does not use.
        remap.fill(-1);
        int used = 0;
        for (std::uint8_t index : indexes)
            if (index != kTransparent && remap[index] < 0)
                remap[index] = used++;
        // One entry more than the colours used, for transparent, and at least 2 bits, the smallest
        // code size GIF allows. Ten colours need 11 entries, so 4 bits.
        const int localBits = std::max(2, bitsFor(used + 1));
        const std::int64_t pixels = static_cast<std::int64_t>(indexes.size());
        // The saving is a rough estimate in bytes, the cost 3 bytes an entry. With ten colours,
        // 100x100 pixels save 10000 * 4 / 32 = 1250 against 48 and get a table; 8x8 pixels save 8
        // and do not.
        const bool local = !paletteIsGlobal || (pixels * (8 - localBits)) / 32 > 3 * (1 << localBits);

        out.push_back(0x2c);
        putShort(out, rect.left());
        putShort(out, rect.top());
        putShort(out, rect.width());
        putShort(out, rect.height());
        if (!local) {
            out.push_back(0x00);
            LzwEncoder lzw(out, 8);
            for (std::uint8_t index : indexes)
                lzw.add(index);
            lzw.finish();
            return kTransparent;
        }
        const int entries = 1 << localBits;
        // The last entry is free because the table has room for at least one more than the colours
        // used.
        const int transparent = entries - 1;
        // The high bit announces a local table and the low three hold its size in bits less one:
        // 16 entries give 0x83.
        out.push_back(static_cast<std::uint8_t>(0x80 | (localBits - 1)));
        std::vector<Rgb> table(static_cast<std::size_t>(entries));
        for (int i = 0; i < kColors; ++i)
            if (remap[static_cast<std::size_t>(i)] >= 0)
                table[static_cast<std::size_t>(remap[static_cast<std::size_t>(i)])] = palette[static_cast<std::size_t>(i)];
        for (const Rgb& c : table) {
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
        LzwEncoder lzw(out, localBits);
        for (std::uint8_t index : indexes)
            lzw.add(static_cast<std::uint8_t>(index == kTransparent ? transparent : remap[index]));
        lzw.finish();
        return transparent;
    }

    // The frame's control block (shown for `delay`, left in place for the next, its
    // transparent index) and the image.
    Result<void, MediaError> writeFrame(const QRect& rect)
    {
        frameBytes.clear();
        frameBytes.insert(frameBytes.end(), {0x21, 0xf9, 0x04, static_cast<std::uint8_t>(1 << 2 | 1)});
        putShort(frameBytes, delay);
        // Kept as an index, not a pointer, because encodeImage() appends to the same vector and
        // may move its storage.
        const std::size_t transparentAt = frameBytes.size();
        frameBytes.push_back(kTransparent);
        frameBytes.push_back(0x00);
        // The right side is evaluated first, so the subscript looks into the vector after it has
        // grown.
        frameBytes[transparentAt] = static_cast<std::uint8_t>(encodeImage(rect, frameBytes));
        return write(frameBytes);
    }

    Result<void, MediaError> writeHeader(bool withPalette)
    {
        std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
        putShort(out, size.width());
        putShort(out, size.height());
        out.push_back(0xf7);   // a global table of 256 colours
        out.push_back(0);
        out.push_back(0);
        for (int i = 0; i < 256; ++i) {
            // Entry 255, the transparent one, is black, and so is the whole table for a GIF
            // without frames.
            const Rgb c = withPalette && i < kColors ? palette[static_cast<std::size_t>(i)] : Rgb{};
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
        // Loops forever.
        const std::uint8_t loop[] = {0x21, 0xff, 0x0b, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        out.insert(out.end(), std::begin(loop), std::end(loop));
        return write(out);
    }
};

GifWriter::GifWriter() : impl_(std::make_unique<Impl>()) {}
GifWriter::~GifWriter() = default;

int GifWriter::delayCentiseconds() const { return impl_->delay; }
int GifWriter::palettesMade() const { return impl_->palettes; }

std::int64_t GifWriter::bytesWritten() const { return impl_->bytesWritten; }

Result<std::unique_ptr<GifWriter>, MediaError> GifWriter::create(const std::filesystem::path& path, QSize size,
                                                                 int framesPerSecond)
{
    std::unique_ptr<GifWriter> writer(new GifWriter);
    Impl& d = *writer->impl_;
    d.path = path;
    d.size = size;
    // Width and height go into the file as two bytes each, hence the limit of 65535.
    if (size.isEmpty() || size.width() > 65535 || size.height() > 65535 || framesPerSecond < 1)
        return fail(d.error("Invalid GIF size or frame rate"));
    d.delay = 100 / gifFrameRate(framesPerSecond);
    d.file = std::fopen(path.c_str(), "wb");
    if (!d.file)
        return fail(d.error(std::string("Could not open: ") + std::strerror(errno)));
    // The starting black never reaches a comparison, because the first frame is mapped whole and
    // overwrites it.
    d.shown.assign(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()), Rgb{});
    return writer;
}

Result<void, MediaError> GifWriter::addFrame(const QImage& image)
{
    Impl& d = *impl_;
    if (d.finished)
        return fail(d.error("The GIF is finished"));
    if (image.size() != d.size)
        return fail(d.error("Frame size differs from the GIF's"));
    // These formats share the 32-bit QRgb layout that the comparisons and makePalette() read
    // directly; others are converted to it.
    QImage frame = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                       || image.format() == QImage::Format_ARGB32_Premultiplied
                       ? image
                       : image.convertToFormat(QImage::Format_RGB32);

    const bool first = d.previous.isNull();
    QRect changed;
    if (!first) {
        const std::size_t rowBytes = static_cast<std::size_t>(d.size.width()) * 4;
        int top = -1;
        int bottom = -1;
        int left = d.size.width();
        int right = -1;
        for (int y = 0; y < d.size.height(); ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* before = reinterpret_cast<const QRgb*>(d.previous.constScanLine(y));
            // A quick test for equal rows. A row that differs only in alpha gets past it but moves
            // neither `left` nor `right`.
            if (std::memcmp(now, before, rowBytes) == 0)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
            // Each scan stops at the bound already found, since a row can only widen the
            // rectangle: changes at 10 to 20 and then at 5 to 12 give 5 to 20.
            int x = 0;
            while (x < left && (now[x] & 0xffffff) == (before[x] & 0xffffff))
                ++x;
            left = std::min(left, x);
            int z = d.size.width() - 1;
            while (z > right && (now[z] & 0xffffff) == (before[z] & 0xffffff))
                --z;
            right = std::max(right, z);
        }
        // A frame that changes nothing is one transparent pixel.
        changed = top < 0 || right < left ? QRect(0, 0, 1, 1) : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    // The first frame skips the attempt, having neither a palette nor a previous image to map
    // against.
    bool whole = first || !d.mapPixels(frame, changed, false);
    if (whole) {
        // The first frame, or one the palette shows poorly: a palette of its own, written whole.
        if (auto made = d.makePalette(frame); !made)
            return made;
        changed = QRect(QPoint(0, 0), d.size);
        // Only the first palette goes into the header. A later one stays in use for the frames
        // after it, and each of them then carries a local table.
        d.paletteIsGlobal = first;
        d.mapPixels(frame, changed, true);
    }
    // The header holds the palette, so it can be written only now, ahead of the first image.
    if (first) {
        if (auto written = d.writeHeader(true); !written)
            return written;
    }
    d.commitShown(changed);
    if (auto written = d.writeFrame(changed); !written)
        return written;
    // Set last, so a frame that could not be written does not become the base for the next
    // comparison.
    d.previous = frame;
    return {};
}

Result<void, MediaError> GifWriter::finish()
{
    Impl& d = *impl_;
    if (d.finished)
        return {};
    // Set before any writing, so a second call does not write the trailer again after a failure.
    d.finished = true;
    // Without a frame no header has been written yet, so one with a black table goes out first.
    if (d.previous.isNull()) {
        if (auto written = d.writeHeader(false); !written)
            return written;
    }
    const std::vector<std::uint8_t> trailer{0x3b};
    if (auto written = d.write(trailer); !written)
        return written;
    // Buffered bytes may reach the disk only here, so a failed close is a failed write.
    const int closed = std::fclose(d.file);
    // fclose() gives up the stream even when it fails, so the pointer is cleared before the result
    // is checked and the destructor does not close it twice.
    d.file = nullptr;
    if (closed != 0)
        return fail(d.error(std::string("Could not finish the GIF: ") + std::strerror(errno)));
    return {};
}
