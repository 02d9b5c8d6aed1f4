#include "Compositor/AreaShrink.h"

#include "TestSupport/KernelPaths.h"

#include "Platform/Image/Blur.h"
#include "Platform/Image/ParallelRows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

// Premultiplied noise with hard edges and partly transparent pixels: every tap weight shows.
Image busyPicture(QSize size)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int a = (x / 7 + y / 5) % 3 == 0 ? 255 : static_cast<int>(state >> 24);
            row[x] = qRgba(static_cast<int>((state >> 8) & 0xff) * a / 255, static_cast<int>((state >> 16) & 0xff) * a / 255,
                           (x * 255 / std::max(size.width() - 1, 1)) * a / 255, a);
        }
    }
    return Image(q);
}

int largestDifference(const Image& a, const Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int shift : {0, 8, 16, 24}) {
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)));
            }
        }
    }
    return worst;
}

TEST(AreaShrink, MatchesTheAreaResamplingOfResizedWithinALevel)
{
    const struct {
        QSize from, to;
    } cases[] = {
        {{1920, 1080}, {1612, 907}},  // a whole recording inside the standard padding
        {{1920, 1080}, {960, 540}},   // exactly half
        {{1920, 1080}, {1919, 1079}}, // a pixel less
        {{641, 359}, {100, 358}},     // one axis far more than the other
        {{7, 5}, {3, 2}},
        {{9, 4}, {1, 1}},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from.width() << "x" << c.from.height() << " -> " << c.to.width() << "x"
                                            << c.to.height() << ", threads " << threads);
            const Image source = busyPicture(c.from);
            const Image ours = AreaShrink::shrunk(source, c.to);
            ASSERT_EQ(ours.size(), c.to);
            EXPECT_LE(largestDifference(ours, source.resized(c.to)), 1);
        }
    }
    ImageThreads::setThreadCount(0);
}

TEST(AreaShrink, KeepsAFlatColorExactAndRefusesToEnlarge)
{
    const Image flat = Image::filled(QSize(333, 211), PremultipliedColor::fromStraight(0.2, 0.4, 0.8, 0.6));
    for (const QSize size : {QSize(127, 94), QSize(127, 211), QSize(333, 94)}) {  // one side may stay
        const Image small = AreaShrink::shrunk(flat, size);
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 40), QPoint(126, 93)}) {
            EXPECT_EQ(small.pixel(p.x(), p.y()), flat.pixel(0, 0));
        }
    }
    EXPECT_TRUE(AreaShrink::shrunk(flat, QSize(334, 100)).isNull());
    EXPECT_TRUE(AreaShrink::shrunk(flat, QSize(0, 100)).isNull());
    EXPECT_TRUE(AreaShrink::shrunk(Image(), QSize(10, 10)).isNull());
}

} // namespace

// Each path of the shrink's kernels (plain, AVX2, AVX-512, VNNI) gives the plain path's bytes:
// shrinks by up to two (three taps each way), by more (any number of taps) and by both at
// once, on pictures with opaque runs and other alphas; then output widths of every length
// past a whole sixteen pixels (the wide columns' kernel) from source widths of every length
// past a whole eight (32 channels, the wide rows' kernel) and four (AVX2's sixteen).
TEST(AreaShrink, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    std::vector<std::pair<QSize, QSize>> cases = {
        {{203, 117}, {151, 101}}, {{203, 117}, {37, 19}}, {{640, 360}, {213, 301}}, {{64, 48}, {61, 7}},
        {{1920, 12}, {1612, 10}},  // the recording into the standard padding
        {{5, 3}, {3, 3}},         {{3, 3}, {2, 1}},        {{4, 2}, {3, 1}},        {{9, 4}, {9, 3}},
        {{40, 6}, {20, 3}},  // exactly half: the widest three-tap windows
    };
    for (int tail = 0; tail < 16; ++tail) {
        const int to = 32 + tail;
        // About 1.2, 1.5 and 1.9 times as wide, each rounded to leave tail % 8 pixels past eights.
        for (const int from : {to * 6 / 5, to * 3 / 2, to * 19 / 10}) {
            cases.push_back({{from / 8 * 8 + tail % 8, 9 + tail % 3}, {to, 7}});
        }
    }
    for (const auto& [from, to] : cases) {
        const Image picture(KernelPaths::randomPixels(from, static_cast<std::uint32_t>(to.width()), false));
        const std::string what = std::to_string(from.width()) + "x" + std::to_string(from.height()) + " to " +
                                 std::to_string(to.width()) + "x" + std::to_string(to.height());
        KernelPaths::expectSameAsPlain(
            paths, what, [&] { return KernelPaths::bytesOf(AreaShrink::shrunk(picture, to).qimage()); });
    }
}

// Rows asked for one at a time in any order, two shrinks taking turns on one thread and a
// row asked twice, give shrunk()'s rows on every path: the wide kernel makes the row after
// the one asked for too and keeps it for the next call.
TEST(AreaShrink, RowsInAnyOrderGiveTheShrunkRows)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    const Image pictures[] = {Image(KernelPaths::randomPixels(QSize(203, 41), 7, false)),
                              Image(KernelPaths::randomPixels(QSize(203, 41), 8, true))};
    const QSize to(170, 33);
    std::vector<int> down(static_cast<std::size_t>(to.height()));
    std::iota(down.begin(), down.end(), 0);
    std::vector<int> up(down.rbegin(), down.rend());
    std::vector<int> evenFirst = down;
    std::stable_partition(evenFirst.begin(), evenFirst.end(), [](int y) { return y % 2 == 0; });
    std::vector<int> twice;
    for (const int y : down) {
        twice.insert(twice.end(), {y, y});
    }
    const std::pair<const char*, std::vector<int>> orders[] = {
        {"downwards", down}, {"upwards", up}, {"even rows first", evenFirst}, {"each twice", twice}};
    for (const auto& [name, order] : orders) {
        KernelPaths::expectSameAsPlain(paths, name, [&] {
            const AreaShrink::Rows shrinks[] = {{pictures[0], to}, {pictures[1], to}};
            std::vector<std::uint8_t> bytes;
            Image made[] = {Image::filled(to, PremultipliedColor{0, 0, 0, 0}),
                            Image::filled(to, PremultipliedColor{0, 0, 0, 0})};
            for (const int y : order) {
                for (int i = 0; i < 2; ++i) {
                    shrinks[i].row(y, made[i].row(y));
                }
            }
            for (int i = 0; i < 2; ++i) {
                const std::vector<std::uint8_t> got = KernelPaths::bytesOf(made[i].qimage());
                EXPECT_EQ(got, KernelPaths::bytesOf(AreaShrink::shrunk(pictures[i], to).qimage())) << name;
                bytes.insert(bytes.end(), got.begin(), got.end());
            }
            return bytes;
        });
    }
}

// A shrink of the picture halved first, its halved rows made as the shrink reads them, gives
// the bytes of the stored halved picture shrunk, on every path: odd sides (the halving leaves
// the last row and column out), shrinks by up to two and by more, rows made in bands on one
// thread and all, and rows asked for out of order, which make halved rows again.
TEST(AreaShrink, AHalvedPictureShrinksAsTheStoredHalfDoes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    const std::pair<QSize, QSize> cases[] = {
        {{1850, 1041}, {806, 453}},  // a recording zoomed in a little, blurred from half its place
        {{203, 117}, {101, 58}},     // exactly half of the halved picture
        {{203, 117}, {61, 23}},      // more taps than three
        {{64, 48}, {31, 23}},
        {{5, 3}, {2, 1}},
    };
    for (const auto& [from, to] : cases) {
        const Image picture(KernelPaths::randomPixels(from, static_cast<std::uint32_t>(from.width()), false));
        const std::string what = std::to_string(from.width()) + "x" + std::to_string(from.height()) + " to " +
                                 std::to_string(to.width()) + "x" + std::to_string(to.height());
        for (const int threads : {1, 0}) {
            ImageThreads::setThreadCount(threads);
            KernelPaths::expectSameAsPlain(paths, what + ", threads " + std::to_string(threads), [&] {
                const std::vector<std::uint8_t> stored =
                    KernelPaths::bytesOf(AreaShrink::shrunk(Blur::halved(picture), to).qimage());
                const AreaShrink::Rows rows(picture, to, AreaShrink::Rows::From::halvedImage);
                EXPECT_TRUE(rows.isValid()) << what;
                Image made = Image::filled(to, PremultipliedColor{0, 0, 0, 0});
                ImageThreads::forEachRowBand(to.height(), [&](int begin, int end) {
                    for (int y = begin; y < end; ++y) {
                        rows.row(y, made.row(y));
                    }
                });
                EXPECT_EQ(KernelPaths::bytesOf(made.qimage()), stored) << what;
                // Upwards, each row twice, beside a shrink of the picture itself on this thread.
                const AreaShrink::Rows whole(picture, to);
                Image upwards = Image::filled(to, PremultipliedColor{0, 0, 0, 0});
                std::vector<std::uint32_t> scratch(static_cast<std::size_t>(to.width()));
                for (int y = to.height() - 1; y >= 0; --y) {
                    rows.row(y, upwards.row(y));
                    whole.row(y, scratch.data());
                    rows.row(y, upwards.row(y));
                }
                EXPECT_EQ(KernelPaths::bytesOf(upwards.qimage()), stored) << what << ", upwards";
                return KernelPaths::bytesOf(made.qimage());
            });
        }
    }
    ImageThreads::setThreadCount(0);
    // A picture that halves to nothing, or to less than the size asked for, makes no rows.
    const Image small(KernelPaths::randomPixels(QSize(9, 9), 1, true));
    EXPECT_FALSE(AreaShrink::Rows(small, QSize(5, 4), AreaShrink::Rows::From::halvedImage).isValid());
    EXPECT_FALSE(AreaShrink::Rows(Image(KernelPaths::randomPixels(QSize(1, 9), 1, true)), QSize(1, 1),
                                  AreaShrink::Rows::From::halvedImage)
                     .isValid());
    EXPECT_TRUE(AreaShrink::Rows(small, QSize(4, 4), AreaShrink::Rows::From::halvedImage).isValid());
}

// A picture made in pairs of rows as the shrink reads them gives the bytes of its stored zoom
// window's shrink, halved first or not, on every path: windows at odd rows and columns, rows
// made in bands on one thread and all, and upwards, which makes pairs again.
TEST(AreaShrink, RowsMadeInPairsShrinkAsTheStoredWindowDoes)
{
    using ProcessorFeatures::Path;
    using From = AreaShrink::Rows::From;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    struct Case {
        QSize picture;
        QRect window;
        QSize to;
        From from;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 1920, 1080}, {1612, 906}, From::image},        // laid inside the padding
        {{1920, 1080}, {0, 0, 1920, 1080}, {806, 453}, From::halvedImage},   // blurred from half its place
        {{203, 118}, {7, 3, 150, 101}, {61, 23}, From::image},               // more taps than three
        {{203, 118}, {7, 3, 150, 101}, {70, 50}, From::halvedImage},
        {{64, 48}, {1, 1, 63, 47}, {60, 40}, From::image},
    };
    for (const Case& c : cases) {
        const Image picture(KernelPaths::randomPixels(c.picture, static_cast<std::uint32_t>(c.to.width()), true));
        const int width = c.picture.width();
        const AreaShrink::RowPairs pairs{c.picture, [&](int j, std::uint32_t* pixels) {
                                             std::memcpy(pixels, picture.row(j), 4 * static_cast<std::size_t>(width));
                                             std::memcpy(pixels + width, picture.row(j + 1), 4 * static_cast<std::size_t>(width));
                                         }};
        const Image window = picture.cropped(c.window);
        const std::string what = std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()) + " at "
                                 + std::to_string(c.window.x()) + "," + std::to_string(c.window.y()) + " to "
                                 + std::to_string(c.to.width()) + "x" + std::to_string(c.to.height())
                                 + (c.from == From::halvedImage ? ", halved" : "");
        for (const int threads : {1, 0}) {
            ImageThreads::setThreadCount(threads);
            KernelPaths::expectSameAsPlain(paths, what + ", threads " + std::to_string(threads), [&] {
                const std::vector<std::uint8_t> stored = KernelPaths::bytesOf(
                    AreaShrink::shrunk(c.from == From::halvedImage ? Blur::halved(window) : window, c.to).qimage());
                const AreaShrink::Rows rows(pairs, c.window, c.to, c.from);
                EXPECT_TRUE(rows.isValid()) << what;
                Image made = Image::filled(c.to, PremultipliedColor{0, 0, 0, 0});
                made.detach();
                ImageThreads::forEachRowBand(c.to.height(), [&](int begin, int end) {
                    for (int y = begin; y < end; ++y) {
                        rows.row(y, made.row(y));
                    }
                });
                EXPECT_EQ(KernelPaths::bytesOf(made.qimage()), stored) << what;
                Image upwards = Image::filled(c.to, PremultipliedColor{0, 0, 0, 0});
                for (int y = c.to.height() - 1; y >= 0; --y) {
                    rows.row(y, upwards.row(y));
                }
                EXPECT_EQ(KernelPaths::bytesOf(upwards.qimage()), stored) << what << ", upwards";
                return KernelPaths::bytesOf(made.qimage());
            });
        }
    }
    ImageThreads::setThreadCount(0);
    // Pairs of an odd height, a window outside the picture or nothing to make them make no rows.
    const auto made = [](int, std::uint32_t*) {};
    EXPECT_FALSE(AreaShrink::Rows(AreaShrink::RowPairs{QSize(20, 11), made}, QRect(0, 0, 20, 10), QSize(10, 5)).isValid());
    EXPECT_FALSE(AreaShrink::Rows(AreaShrink::RowPairs{QSize(20, 12), made}, QRect(2, 2, 20, 10), QSize(10, 5)).isValid());
    EXPECT_FALSE(AreaShrink::Rows(AreaShrink::RowPairs{QSize(20, 12), {}}, QRect(0, 0, 20, 12), QSize(10, 5)).isValid());
    EXPECT_TRUE(AreaShrink::Rows(AreaShrink::RowPairs{QSize(20, 12), made}, QRect(0, 0, 20, 12), QSize(10, 5)).isValid());
}
