#include "Platform/Image/SmearRows.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes for the kernels: random, with the extremes 0 and 255 side by side early on, where
// a sum is largest or smallest.
std::vector<std::uint8_t> someBytes(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    for (std::size_t i = 0; i < 16 && i < bytes.size(); ++i) {
        bytes[i] = (i / 4) % 2 == 0 ? 0 : 255;
    }
    return bytes;
}

// Lengths that end inside the widest vector, inside the next one and between pixels, so
// every kernel's vector loops and their leftover bytes are used.
constexpr int kLengths[] = {1, 7, 31, 32, 63, 64, 100, 257, 7680};

} // namespace

// The row kernels give the plain formula's bytes for every weight, rounding and length.
TEST(SmearRows, MixRowsIsTheRoundedWeightedMean)
{
    const std::vector<std::uint8_t> a = someBytes(7680, 1);
    std::vector<std::uint8_t> b = someBytes(7680, 2);
    for (std::size_t i = 0; i < 16; ++i) {
        b[i] = static_cast<std::uint8_t>(255 - a[i]);
    }
    std::vector<std::uint8_t> out(a.size());
    for (int length : kLengths) {
        for (unsigned w = 0; w <= 256; ++w) {
            SmearRows::mixRows(a.data(), b.data(), static_cast<std::uint16_t>(w), out.data(), length);
            for (int i = 0; i < length; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const unsigned expected = (a[k] * (256 - w) + b[k] * w + 128) >> 8;
                ASSERT_EQ(out[k], expected) << "length " << length << " weight " << w << " byte " << i;
            }
        }
    }
}

// Runs of one shift, as a zoomed row has them: one long run, many short ones that each end
// inside a vector, single bytes, and shifts either way; pixels of 4 bytes and of 3.
TEST(SmearRows, MeanShiftedIsTheMeanWithTheMixedNeighbour)
{
    using Runs = std::vector<SmearRows::ShiftedRun>;
    const auto evenRuns = [](int count, int length, int shiftStep) {
        Runs runs;
        for (int begin = 0; begin < count; begin += length) {
            runs.push_back({begin, std::min(begin + length, count), (static_cast<int>(runs.size()) % 5 - 2) * shiftStep});
        }
        return runs;
    };
    struct Case { const char* name; Runs runs; };
    std::vector<Case> cases;
    for (int length : kLengths) {
        cases.push_back({"one run", {{0, length, 0}}});
    }
    cases.push_back({"one run read further along", {{0, 7680, 4}}});
    cases.push_back({"one run read further back", {{0, 7680, -8}}});
    cases.push_back({"runs of 31 pixels", evenRuns(7680, 124, 4)});
    cases.push_back({"runs of 17 pixels", evenRuns(7680, 68, 4)});
    cases.push_back({"runs of one pixel", evenRuns(400, 4, 4)});
    cases.push_back({"runs of a byte", evenRuns(300, 1, 1)});
    cases.push_back({"runs longer than a vector", evenRuns(7680, 260, 8)});
    cases.push_back({"runs not from the row's start", {{100, 163, 4}, {163, 400, 0}, {400, 401, -4}}});

    // The row the runs read, with room either side for the shifts.
    constexpr int kMargin = 16;
    const std::vector<std::uint8_t> own = someBytes(7680, 3);
    const std::vector<std::uint8_t> rowBytes = someBytes(7680 + 2 * kMargin + 4, 4);
    const std::uint8_t* row = rowBytes.data() + kMargin;
    // Every weight, 0 (the pixel itself) among them, in every position of a vector.
    std::vector<std::uint8_t> weights(own.size());
    std::mt19937 random(5);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = static_cast<std::uint8_t>(i < 256 ? i : (random() % 3 == 0 ? 0 : random()));
    }
    for (const Case& c : cases) {
        for (const int pixel : {3, 4}) {
            for (const bool roundUp : {false, true}) {
                // Bytes outside the runs stay as they were.
                std::vector<std::uint8_t> out(own.size(), 0x5a);
                SmearRows::meanShifted(own.data(), row, weights.data(), c.runs, out.data(), roundUp, pixel);
                std::vector<std::uint8_t> expected(own.size(), 0x5a);
                for (const SmearRows::ShiftedRun& run : c.runs) {
                    for (int i = run.begin; i < run.end; ++i) {
                        const auto k = static_cast<std::size_t>(i);
                        const unsigned mixed =
                            (row[i + run.shift] * (256u - weights[k]) + row[i + run.shift + pixel] * weights[k] + 128) >>
                            8;
                        expected[k] = static_cast<std::uint8_t>((own[k] + mixed + (roundUp ? 1 : 0)) >> 1);
                    }
                }
                for (std::size_t k = 0; k < out.size(); ++k) {
                    ASSERT_EQ(out[k], expected[k])
                        << c.name << ", pixel " << pixel << ", round up " << roundUp << ", byte " << k;
                }
            }
        }
    }
}

// Sets of tap weights as lines have them and at the extremes: one tap of the whole 256, odd
// and even counts summing to 256, weights of 1 and 255, totals under 256 that an unrounded
// sum leaves, and pairs light enough (128 at most) to take the bytes unsigned; each over
// every length, against the plain weighted sum.
TEST(SmearRows, WeightedBytesIsTheRoundedWeightedSum)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> weights;
    };
    const std::vector<Case> cases = {
        {"one tap, the whole weight", {256}},
        {"one tap under the whole weight", {255}},
        {"two taps of 255 and 1", {255, 1}},
        {"two taps of 1 and 255", {1, 255}},
        {"three taps", {43, 170, 43}},
        {"a line of seven", {9, 37, 46, 37, 46, 37, 44}},
        {"odd count, the last the heaviest", {1, 1, 1, 1, 252}},
        {"even count, extremes side by side", {128, 1, 1, 126}},
        {"a long line of 31", std::vector<std::uint16_t>(31, 8)},
        {"a total under 256", {100, 50, 30}},
        {"pairs of the most a light pair weighs", {127, 1, 64, 64}},
        {"a pan's odd line, light pairs", {32, 38, 38, 40, 38, 38, 32}},
        {"a lone small weight", {1}},
    };
    constexpr int kTaps = 31;
    std::vector<std::vector<std::uint8_t>> rows;
    for (int t = 0; t < kTaps; ++t) {
        rows.push_back(someBytes(7680, 10 + static_cast<unsigned>(t)));
    }
    // The second row the inverse of the first over the extremes, so a pair weighs 0 against 255.
    for (std::size_t i = 0; i < 16; ++i) {
        rows[1][i] = static_cast<std::uint8_t>(255 - rows[0][i]);
    }
    // Every row 255 over the next four bytes, where each pair's sum is the largest.
    for (auto& row : rows) {
        std::fill_n(row.begin() + 16, 4, 255);
    }
    std::vector<const std::uint8_t*> bytes;
    for (const auto& row : rows) {
        bytes.push_back(row.data());
    }
    for (const Case& c : cases) {
        const int taps = static_cast<int>(c.weights.size());
        for (int length : kLengths) {
            std::vector<std::uint8_t> out(static_cast<std::size_t>(length) + 1, 0x5a);
            SmearRows::weightedBytes(bytes.data(), c.weights.data(), taps, length, out.data());
            for (int i = 0; i < length; ++i) {
                const auto k = static_cast<std::size_t>(i);
                unsigned sum = 128;
                for (int t = 0; t < taps; ++t) {
                    sum += c.weights[static_cast<std::size_t>(t)] * rows[static_cast<std::size_t>(t)][k];
                }
                ASSERT_EQ(out[k], sum >> 8) << c.name << ", length " << length << ", byte " << i;
            }
            ASSERT_EQ(out[static_cast<std::size_t>(length)], 0x5a) << c.name << ": written past the end";
        }
    }
}

// The zoom row made in one step, its row mix never stored, is the row mix followed by the
// shifted mean: for each row weight, the whole weight on either row among them, over runs
// that shift either way, end inside a vector, and read the row's last pixel and (under a
// weight of 0) the one past it, for rows of whole pixels of 4 bytes and of 3.
TEST(SmearRows, MeanShiftedOfMixIsTheMeanOfTheMixedRow)
{
    using Runs = std::vector<SmearRows::ShiftedRun>;
    // Runs of `length` pixels over count bytes, their shifts cycling either way but never
    // reading before the row or past its repeated last pixel.
    const auto runsOf = [](int count, int length, int pixel) {
        Runs runs;
        constexpr int kShifts[] = {0, 1, 2, -1, -2, 3};
        for (int begin = 0; begin < count; begin += pixel * length) {
            const int end = std::min(begin + pixel * length, count);
            const int shift = pixel * kShifts[runs.size() % std::size(kShifts)];
            runs.push_back({begin, end, std::clamp(shift, -begin, count - end)});
        }
        return runs;
    };
    constexpr int kRowPixels[] = {1, 7, 16, 25, 63, 1920};
    struct Case { std::string name; int pixel; int count; Runs runs; };
    std::vector<Case> cases;
    for (const int pixel : {4, 3}) {
        for (const int pixels : kRowPixels) {
            const int count = pixel * pixels;
            const std::string over = " over " + std::to_string(count) + " bytes of " + std::to_string(pixel);
            cases.push_back({"one run" + over, pixel, count, {{0, count, 0}}});
            cases.push_back({"runs of 31 pixels" + over, pixel, count, runsOf(count, 31, pixel)});
            cases.push_back({"runs of one pixel" + over, pixel, count, runsOf(count, 1, pixel)});
            cases.push_back({"runs longer than a vector" + over, pixel, count, runsOf(count, 65, pixel)});
        }
    }
    const std::vector<std::uint8_t> a = someBytes(7680, 21);
    std::vector<std::uint8_t> b = someBytes(7680, 22);
    for (std::size_t i = 0; i < 16; ++i) {
        b[i] = static_cast<std::uint8_t>(255 - a[i]);
    }
    const std::vector<std::uint8_t> own = someBytes(7680, 23);
    std::mt19937 random(24);
    for (const Case& c : cases) {
        // Every column weight, 0 among them; 0 wherever the next pixel is past the row.
        const int pixel = c.pixel;
        std::vector<std::uint8_t> weights(static_cast<std::size_t>(c.count));
        for (const SmearRows::ShiftedRun& run : c.runs) {
            for (int i = run.begin; i < run.end; ++i) {
                const auto w = static_cast<std::uint8_t>(i < 256 ? i : (random() % 3 == 0 ? 0 : random()));
                weights[static_cast<std::size_t>(i)] = i + run.shift + pixel >= c.count ? 0 : w;
            }
        }
        for (const unsigned rowWeight : {0u, 1u, 77u, 128u, 255u, 256u}) {
            // The row mix the plain way, its last pixel repeated once.
            std::vector<unsigned> mixed(static_cast<std::size_t>(c.count + pixel));
            for (int i = 0; i < c.count; ++i) {
                const auto k = static_cast<std::size_t>(i);
                mixed[k] = (a[k] * (256 - rowWeight) + b[k] * rowWeight + 128) >> 8;
            }
            std::copy_n(mixed.end() - 2 * pixel, pixel, mixed.end() - pixel);
            for (const bool roundUp : {false, true}) {
                std::vector<std::uint8_t> out(static_cast<std::size_t>(c.count) + 1, 0x5a);
                SmearRows::meanShiftedOfMix(own.data(), a.data(), b.data(), static_cast<std::uint16_t>(rowWeight),
                                            c.count, weights.data(), c.runs, out.data(), roundUp, pixel);
                for (const SmearRows::ShiftedRun& run : c.runs) {
                    for (int i = run.begin; i < run.end; ++i) {
                        const auto k = static_cast<std::size_t>(i);
                        const auto at = static_cast<std::size_t>(i + run.shift);
                        const unsigned scaled =
                            (mixed[at] * (256u - weights[k]) + mixed[at + static_cast<std::size_t>(pixel)] * weights[k] +
                             128) >> 8;
                        ASSERT_EQ(out[k], (own[k] + scaled + (roundUp ? 1 : 0)) >> 1)
                            << c.name << ", row weight " << rowWeight << ", round up " << roundUp << ", byte " << i;
                    }
                }
                ASSERT_EQ(out.back(), 0x5a) << c.name << ": written past the row";
            }
        }
    }
}

// Opaque pixels lose their alphas packed and get them back unpacked, byte for byte; the
// packing tells a row with a pixel that is not opaque, wherever that pixel is.
TEST(SmearRows, PackedColoursUnpackToTheOpaquePixels)
{
    constexpr int kPixels[] = {1, 7, 8, 15, 16, 17, 33, 1920};
    const std::vector<std::uint8_t> bytes = someBytes(4 * 1920, 41);
    for (const int count : kPixels) {
        const auto n = static_cast<std::size_t>(count);
        std::vector<std::uint32_t> pixels(n);
        std::memcpy(pixels.data(), bytes.data(), 4 * n);
        for (std::uint32_t& p : pixels) {
            p |= 0xff000000u;
        }
        std::vector<std::uint8_t> packed(3 * n + 1, 0x5a);
        ASSERT_EQ(SmearRows::packColours(pixels.data(), count, packed.data()), 255) << count << " pixels";
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(packed[3 * i], pixels[i] & 0xffu) << count << " pixels, pixel " << i;
            ASSERT_EQ(packed[3 * i + 1], (pixels[i] >> 8) & 0xffu) << count << " pixels, pixel " << i;
            ASSERT_EQ(packed[3 * i + 2], (pixels[i] >> 16) & 0xffu) << count << " pixels, pixel " << i;
        }
        ASSERT_EQ(packed.back(), 0x5a) << count << " pixels: written past the end";
        // Unpacked to a cache line's start, as a frame's rows are, and a word past one.
        std::vector<std::uint32_t> room(n + 32, 0x5a5a5a5au);
        std::uint32_t* aligned = room.data() + (64 - reinterpret_cast<std::uintptr_t>(room.data()) % 64) / 4;
        for (const int offset : {0, 1}) {
            SmearRows::unpackOpaque(packed.data(), count, aligned + offset);
            ASSERT_EQ(std::vector<std::uint32_t>(aligned + offset, aligned + offset + n), pixels)
                << count << " pixels, offset " << offset;
            ASSERT_EQ(aligned[offset + count], 0x5a5a5a5au) << count << " pixels: written past the end";
        }
        // One alpha short of opaque: first, in the middle of a vector, last.
        for (const std::size_t at : {std::size_t{0}, n / 2 + 3 < n ? n / 2 + 3 : 0, n - 1}) {
            std::vector<std::uint32_t> translucent = pixels;
            translucent[at] = (translucent[at] & 0x00ffffffu) | 0xfe000000u;
            EXPECT_EQ(SmearRows::packColours(translucent.data(), count, packed.data()), 254)
                << count << " pixels, pixel " << at;
        }
    }
}

// Each path of the motion blurs' row kernels (plain, AVX2, AVX-512, AVX-512 VBMI) gives the
// plain path's bytes, at every length of kLengths, for mixes, shifted means (alone and of a
// mix, pixels of 4 bytes and of 3, and of a mix asked to fetch other bytes meanwhile), weighted sums with taps under 256 and one of the whole
// 256, the same sums written as opaque words, and opaque pixels packed to 3 bytes and back.
TEST(SmearRows, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vbmi};
    KernelPaths::reportPaths(paths);
    constexpr int kMargin = 16;
    const std::vector<std::uint8_t> a = someBytes(7680 + 8, 31);
    const std::vector<std::uint8_t> b = someBytes(7680 + 8, 32);
    const std::vector<std::uint8_t> own = someBytes(7680, 33);
    const std::vector<std::uint8_t> rowBytes = someBytes(7680 + 2 * kMargin + 4, 34);
    const std::uint8_t* row = rowBytes.data() + kMargin;
    const std::vector<std::uint8_t> weights = someBytes(7680, 35);
    const std::vector<std::uint8_t> wordBytes = someBytes(4 * 1920, 36);
    for (const int length : kLengths) {
        const auto n = static_cast<std::size_t>(length);
        // Runs of 17 pixels read either way along the row, clear of its ends.
        std::vector<SmearRows::ShiftedRun> runs;
        for (int begin = 0; begin < length; begin += 68) {
            const int end = std::min(begin + 68, length);
            const int shift = begin == 0 || end + 8 >= length ? 0 : (begin / 68 % 3 - 1) * 4;
            runs.push_back({begin, end, shift});
        }
        std::vector<std::uint8_t> mixWeights(weights.begin(), weights.begin() + length);
        for (const SmearRows::ShiftedRun& run : runs) {
            for (int i = std::max(run.begin, length - 4 - run.shift); i < run.end; ++i) {
                mixWeights[static_cast<std::size_t>(i)] = 0;  // the pixel past the row weighs nothing
            }
        }
        const struct {
            std::string name;
            std::function<std::vector<std::uint8_t>()> run;
        } cases[] = {
            {"mixRows",
             [&] {
                 std::vector<std::uint8_t> out(n);
                 SmearRows::mixRows(a.data(), b.data(), 77, out.data(), length);
                 return out;
             }},
            {"meanShifted",
             [&] {
                 std::vector<std::uint8_t> out(3 * n);
                 SmearRows::meanShifted(own.data(), row, weights.data(), runs, out.data(), false, 4);
                 SmearRows::meanShifted(own.data(), row, weights.data(), runs, out.data() + n, true, 4);
                 SmearRows::meanShifted(own.data(), row, weights.data(), runs, out.data() + 2 * n, true, 3);
                 return out;
             }},
            {"meanShiftedOfMix",
             [&] {
                 std::vector<std::uint8_t> out(4 * n);
                 SmearRows::meanShiftedOfMix(own.data(), a.data(), b.data(), 91, length, mixWeights.data(), runs,
                                             out.data(), false, 4);
                 SmearRows::meanShiftedOfMix(own.data(), a.data(), b.data(), 256, length, mixWeights.data(), runs,
                                             out.data() + n, true, 4);
                 SmearRows::meanShiftedOfMix(own.data(), a.data(), b.data(), 91, length, mixWeights.data(), runs,
                                             out.data() + 2 * n, false, 3);
                 SmearRows::meanShiftedOfMix(own.data(), a.data(), b.data(), 0, length, mixWeights.data(), runs,
                                             out.data() + 3 * n, true, 3);
                 return out;
             }},
            {"meanShiftedOfMix, fetching a row meanwhile",
             [&] {
                 std::vector<std::uint8_t> out(n);
                 SmearRows::meanShiftedOfMix(own.data(), a.data(), b.data(), 91, length, mixWeights.data(), runs,
                                             out.data(), false, 3, nullptr, wordBytes.data(),
                                             static_cast<int>(wordBytes.size()));
                 return out;
             }},
            {"packColours and unpackOpaque",
             [&] {
                 // Up to 1920 pixels, the last one not opaque when their count is odd, one early on
                 // when it is even and above 64.
                 const int count = std::min(length, 1920);
                 const auto pixels = static_cast<std::size_t>(count);
                 std::vector<std::uint32_t> words(pixels);
                 std::memcpy(words.data(), wordBytes.data(), 4 * pixels);
                 for (std::uint32_t& w : words) {
                     w |= 0xff000000u;
                 }
                 if (count % 2 == 1) {
                     words.back() &= 0xfeffffffu;
                 } else if (count > 64) {
                     words[40] &= 0xfeffffffu;  // inside the first block of 64
                 }
                 std::vector<std::uint8_t> out(3 * pixels + 1 + 4 * pixels);
                 out[3 * pixels] = SmearRows::packColours(words.data(), count, out.data());
                 // Written to a cache line's start, as a frame's rows are, and a word past one.
                 std::vector<std::uint32_t> room(pixels + 32);
                 std::uint32_t* aligned = room.data() + (64 - reinterpret_cast<std::uintptr_t>(room.data()) % 64) / 4;
                 SmearRows::unpackOpaque(b.data(), count, aligned + (length % 2));
                 std::memcpy(out.data() + 3 * pixels + 1, aligned + (length % 2), 4 * pixels);
                 return out;
             }},
            {"weightedOpaque",
             [&] {
                 // Pixels of 3 bytes, light pairs and heavy, to a cache line's start and past it.
                 const int pixels = length / 3;
                 const auto words = static_cast<std::size_t>(pixels);
                 const std::uint8_t* taps[] = {a.data(), b.data(), own.data(), row, a.data() + 3, b.data() + 6, row - 3};
                 const std::uint16_t light[] = {32, 38, 38, 40, 38, 38, 32};
                 const std::uint16_t heavy[] = {200, 20, 36};
                 std::vector<std::uint32_t> room(2 * words + 32);
                 std::uint32_t* aligned = room.data() + (64 - reinterpret_cast<std::uintptr_t>(room.data()) % 64) / 4;
                 SmearRows::weightedOpaque(taps, light, 7, pixels, aligned);
                 SmearRows::weightedOpaque(taps, heavy, 3, pixels, aligned + words + 1);
                 std::vector<std::uint8_t> out(4 * (2 * words + 1));
                 std::memcpy(out.data(), aligned, out.size());
                 return out;
             }},
            {"weightedBytes",
             [&] {
                 const std::uint8_t* taps[] = {a.data(), b.data(), own.data(), row, a.data() + 4};
                 const std::uint16_t light[] = {61, 3, 100, 1, 90};
                 const std::uint16_t heavy[] = {200, 20, 36};
                 const std::uint16_t whole[] = {256};
                 std::vector<std::uint8_t> out(3 * n);
                 SmearRows::weightedBytes(taps, light, 5, length, out.data());
                 SmearRows::weightedBytes(taps, heavy, 3, length, out.data() + n);
                 SmearRows::weightedBytes(taps + 2, whole, 1, length, out.data() + 2 * n);
                 return out;
             }},
        };
        for (const auto& c : cases) {
            KernelPaths::expectSameAsPlain(paths, c.name + ", length " + std::to_string(length), c.run);
        }
    }
}
