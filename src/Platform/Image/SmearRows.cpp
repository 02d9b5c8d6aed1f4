/*
 * Picks, at each call, the widest vector path the processor offers for a row kernel, with plain
 * loops that do the same sums for what is left. Where a path returns an index, it has done whole
 * blocks up to there and the next narrower stage goes on from that index. meanShiftedOfMix falls
 * back on mixRows followed by meanShifted, and weightedOpaque on weightedBytes followed by
 * unpackOpaque. Scratch rows and paired weights live in thread_local vectors, so threads do not
 * share them and their memory serves later rows.
 */
#include "Platform/Image/SmearRows.h"

#include "Platform/Image/SmearRowsPaths.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace SmearRows {

void mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int count)
{
    // Neither end may reach the AVX2 path, which keeps w and 256 - w in one byte each: 256 has no
    // byte.
    if (w == 0 || w == 256) {
        std::memcpy(out, w == 0 ? a : b, static_cast<std::size_t>(count));
        return;
    }
    int i = 0;
    if (ProcessorFeatures::hasAvx512()) {
        i = SmearRowsAvx512::mixRows(a, b, w, out, count);
    }
    // Not an else: this loop takes up what the wider one left, and the plain loop takes the rest.
    if (ProcessorFeatures::hasAvx2()) {
        i = SmearRowsAvx2::mixRows(a, b, w, out, i, count);
    }
    const auto v = static_cast<std::uint16_t>(256 - w);
    for (; i < count; ++i) {
        // At most 255 x 256 + 128 = 65408, so 16 bits hold the sum. With a = 200, b = 100 and w =
        // 64 it is 38400 + 6400 + 128 = 44928, which gives 175.
        const auto sum = static_cast<std::uint16_t>(a[i] * v + b[i] * w + 128);
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

void meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights,
                 std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp, int pixel)
{
    // This path takes all the runs to their ends, so no index comes back and no plain loop
    // follows.
    if (ProcessorFeatures::hasAvx512()) {
        SmearRowsAvx512::meanShifted(own, row, weights, runs, out, roundUp, pixel);
        return;
    }
    const bool avx2 = ProcessorFeatures::hasAvx2();
    const unsigned up = roundUp ? 1 : 0;
    for (const ShiftedRun& run : runs) {
        // Only the row read moves by the shift; own, weights and out keep the index of the output
        // byte.
        const std::uint8_t* from = row + run.shift;
        int i = avx2 ? SmearRowsAvx2::meanShifted(own, from, weights, out, run.begin, run.end, roundUp, pixel)
                     : run.begin;
        for (; i < run.end; ++i) {
            const unsigned w = weights[i];
            const unsigned sum = from[i] * (256 - w) + from[i + pixel] * w + 128;
            // The mean of 10 and 13 is 12 with up = 1 and 11 with up = 0; an even sum gives the
            // same either way.
            out[i] = static_cast<std::uint8_t>((own[i] + (sum >> 8) + up) >> 1);
        }
    }
}

ShiftedBlocks shiftedBlocks(const std::uint8_t* weights, std::span<const ShiftedRun> runs)
{
    // Stays empty without VBMI. It can still be passed on, since meanShiftedOfMix reads blocks
    // only on its VBMI path and uses the weights themselves otherwise.
    ShiftedBlocks made;
    if (ProcessorFeatures::hasAvx512Vbmi()) {
        SmearRowsAvx512Vbmi::shiftedBlocks(weights, runs, made);
    }
    return made;
}

void meanShiftedOfMix(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, int count,
                      const std::uint8_t* weights, std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp,
                      int pixel, const ShiftedBlocks* blocks, const void* fetch, int fetchBytes)
{
    if (ProcessorFeatures::hasAvx512Vbmi()) {
        thread_local ShiftedBlocks made;
        // Made anew for each call without blocks, as the weights and runs may differ from the last
        // call's.
        if (blocks == nullptr) {
            SmearRowsAvx512Vbmi::shiftedBlocks(weights, runs, made);
        }
        SmearRowsAvx512Vbmi::meanShiftedOfMix(own, a, b, w, count, blocks != nullptr ? *blocks : made, runs, out,
                                              roundUp, pixel, fetch, fetchBytes);
        return;
    }
    // Without the widest path, the bytes to fetch are asked for at once.
    for (int i = 0; i < fetchBytes; i += 64) {
        // One request for each 64 bytes, a cache line; a fetchBytes of 0 asks for nothing.
        __builtin_prefetch(static_cast<const char*>(fetch) + i);
    }
    thread_local std::vector<std::uint8_t> mixed;
    // Four bytes more make room for the extra pixel, be it 3 or 4 bytes. The row must hold at
    // least one pixel, since the copy below reads back from its end.
    mixed.resize(static_cast<std::size_t>(count + 4));
    mixRows(a, b, w, mixed.data(), count);
    // The pixel past the end, read under a weight of 0, repeats the last one.
    std::memcpy(mixed.data() + count, mixed.data() + count - pixel, static_cast<std::size_t>(pixel));
    meanShifted(own, mixed.data(), weights, runs, out, roundUp, pixel);
}

std::uint8_t packColours(const std::uint32_t* in, int count, std::uint8_t* out)
{
    // All ones leaves an AND unchanged, so a count of 0 returns 255. The vector paths and the loop
    // narrow this same word.
    std::uint32_t all = 0xffffffffu;
    int i = 0;
    if (ProcessorFeatures::hasAvx512Vbmi()) {
        i = SmearRowsAvx512Vbmi::packColours(in, count, out, all);
    } else if (ProcessorFeatures::hasAvx2()) {
        i = SmearRowsAvx2::packColours(in, count, out, all);
    }
    for (; i < count; ++i) {
        const std::uint32_t p = in[i];
        all &= p;
        // Lowest byte first: 0xff102030 is stored as 0x30, 0x20, 0x10.
        out[3 * i] = static_cast<std::uint8_t>(p);
        out[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        out[3 * i + 2] = static_cast<std::uint8_t>(p >> 16);
    }
    return static_cast<std::uint8_t>(all >> 24);
}

void streamed()
{
    // Streaming stores are weakly ordered. The fence makes those before it visible ahead of any
    // later store, such as the one that hands the pixels to another thread.
    _mm_sfence();
}

void unpackOpaque(const std::uint8_t* in, int count, std::uint32_t* out)
{
    int i = 0;
    if (ProcessorFeatures::hasAvx512Vbmi()) {
        i = SmearRowsAvx512Vbmi::unpackOpaque(in, count, out);
    } else if (ProcessorFeatures::hasAvx2()) {
        i = SmearRowsAvx2::unpackOpaque(in, count, out);
    }
    for (; i < count; ++i) {
        out[i] = 0xff000000u | static_cast<std::uint32_t>(in[3 * i + 2]) << 16 |
                 static_cast<std::uint32_t>(in[3 * i + 1]) << 8 | in[3 * i];
    }
}

namespace {

// A line's weights two to a word for the VBMI paths, as they take them.
struct SmearWeightPairs {
    // Refers to the thread's own vector in smearWeightPairsOf, so the next call there on the same
    // thread overwrites it: finish with one set of pairs before making another.
    std::vector<std::uint16_t>& words;
    std::uint16_t unbias;
    bool light;
};

SmearWeightPairs smearWeightPairsOf(const std::uint16_t* weights, int taps)
{
    thread_local std::vector<std::uint16_t> words;
    words.resize(static_cast<std::size_t>((taps + 1) / 2));
    unsigned total = 0;
    // A long line's pairs are light enough for the rows' bytes as they are.
    bool light = true;
    for (int t = 0; t < taps; t += 2) {
        // An odd last tap is paired with a weight of 0: weights 100, 100 and 56 become the words
        // 0x6464 and 0x0038.
        const unsigned next = t + 1 < taps ? weights[t + 1] : 0;
        total += weights[t] + next;
        // Such weights fit a signed byte, and a pair adds up to at most 255 x 128 = 32640, within
        // the 32767 of a signed 16-bit sum.
        light = light && weights[t] < 128 && next < 128 && weights[t] + next <= 128;
        words[static_cast<std::size_t>(t / 2)] = static_cast<std::uint16_t>(weights[t] | next << 8);
    }
    // Light pairs need only the 128 that rounds. For the others, bytes lowered by 128 to make them
    // signed leave the sum 128 x total short, so that is added too: 128 x 256 + 128 = 32896 for
    // weights summing to 256.
    return {words, static_cast<std::uint16_t>(light ? 128 : 128 * total + 128), light};
}

// A weight of 256, the others 0, has no byte: the VBMI paths leave that one to the others.
bool smearPairsFit(const std::uint16_t* weights, int taps)
{
    return std::all_of(weights, weights + taps, [](std::uint16_t w) { return w < 256; });
}

} // namespace

void weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int count,
                   std::uint8_t* out)
{
    int i = 0;
    // The check must come before the pairing, where a weight of 256 would spill into its partner's
    // byte.
    if (ProcessorFeatures::hasAvx512Vbmi() && smearPairsFit(weights, taps)) {
        const SmearWeightPairs pairs = smearWeightPairsOf(weights, taps);
        i = pairs.light ? SmearRowsAvx512Vbmi::weightedLightPairs(bytes, pairs.words.data(), taps, count, out)
                        : SmearRowsAvx512Vbmi::weightedPairs(bytes, pairs.words.data(), taps, pairs.unbias, count, out);
    } else if (ProcessorFeatures::hasAvx512()) {
        i = SmearRowsAvx512::weightedBytes(bytes, weights, taps, count, out);
    }
    if (ProcessorFeatures::hasAvx2()) {
        i = SmearRowsAvx2::weightedBytes(bytes, weights, taps, i, count, out);
    }
    for (; i < count; ++i) {
        // Starting from half of 256 rounds the sum once, after all the taps, not once a tap.
        std::uint32_t sum = 128;
        for (int t = 0; t < taps; ++t) {
            sum += static_cast<std::uint32_t>(weights[t]) * bytes[t][i];
        }
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

void weightedOpaque(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int pixels,
                    std::uint32_t* out)
{
    int done = 0;
    if (ProcessorFeatures::hasAvx512Vbmi() && smearPairsFit(weights, taps)) {
        const SmearWeightPairs pairs = smearWeightPairsOf(weights, taps);
        done = SmearRowsAvx512Vbmi::weightedOpaque(bytes, pairs.words.data(), taps, pairs.unbias, pairs.light, pixels,
                                                   out);
    }
    // What is left, the whole row where VBMI did not run, goes through scratch bytes in two steps.
    // The pairs above are done with by now, so weightedBytes may refill the vector they refer to.
    if (done < pixels) {
        thread_local std::vector<const std::uint8_t*> rest;
        thread_local std::vector<std::uint8_t> summed;
        rest.resize(static_cast<std::size_t>(taps));
        for (int t = 0; t < taps; ++t) {
            // done counts pixels, while the rows hold 3 bytes for each.
            rest[static_cast<std::size_t>(t)] = bytes[t] + 3 * done;
        }
        summed.resize(static_cast<std::size_t>(3 * (pixels - done)));
        weightedBytes(rest.data(), weights, taps, 3 * (pixels - done), summed.data());
        unpackOpaque(summed.data(), pixels - done, out + done);
    }
}

} // namespace SmearRows
