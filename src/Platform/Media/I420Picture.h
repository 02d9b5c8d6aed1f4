#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

// The planes of a decoded 8-bit 4:2:0 picture in BT.601 at limited range (what the
// encoders take by default), as its decoder holds them: shared, never written to.
struct I420Planes {
    std::shared_ptr<const void> owner;   // keeps the planes alive
    // The decoded frame these are the planes of, when there is one: an encoder can take its
    // planes by reference, without a copy.
    std::shared_ptr<const AVFrame> frame;
    std::array<const std::uint8_t*, 3> data{};
    std::array<int, 3> strides{};
    QSize size;

    // The pixels of `rect` (even corners, inside the picture) written into `bgra`
    // (Format_ARGB32_Premultiplied, the picture's size) at the same place, the bytes the
    // reader's conversion of the whole picture gives there.
    void toBgra(QRect rect, QImage& bgra) const;
    // Rows y to y + count - 1 (y and count even) of the same conversion, whole, into
    // `pixels`, each row right after the one above.
    void rowsToBgra(int y, int count, std::uint32_t* pixels) const;
    // The samples of `count` pixels of row y from column x, each pixel one word of four
    // bytes in memory order Y, U, V, 255 (its chroma the nearest, as rowsToBgra takes it):
    // a picture whose channels an average of BGRA pixels mixes as it mixes colours.
    void rowToYuva(int y, int x, int count, std::uint32_t* pixels) const;
};

// Pixels of rowToYuva's kind to BGRA (alpha 255), as toBgra converts the same samples.
void yuvaToBgra(const std::uint32_t* yuva, int count, std::uint32_t* bgra);
// `pairs` pixel pairs of two rows of rowToYuva's kind to 4:2:0 samples: luma as it is,
// chroma the rounded mean of each two by two. No output overlaps an input.
void yuvaToPlanes(const std::uint32_t* upper, const std::uint32_t* lower, int pairs, std::uint8_t* lumaUpper,
                  std::uint8_t* lumaLower, std::uint8_t* u, std::uint8_t* v);

// A frame that shows a recording as it was decoded but for a few pieces drawn over it:
// the decoder's planes and, over them, those pieces in BGRA (opaque, even corners).
// Handing it to the movie writer spares converting the whole picture to BGRA and back.
struct I420Picture {
    I420Planes planes;
    struct Patch {
        QPoint at;
        QImage image;
    };
    std::vector<Patch> patches;

    // The picture into planes of its size: the decoder's planes copied, each patch
    // converted over them as the writer converts a whole BGRA frame.
    void writeInto(std::uint8_t* const planes[3], const int strides[3]) const;
};
