/*
 * Examines a finished movie for gaps, in the tone on a sound track and in the changes of its
 * picture. Both checks return the moments that fail, so an empty list of moments means none was
 * found.
 */
#include "TestSupport/WholeTake.h"

#include "TestSupport/MovieProbe.h"

#include <algorithm>
#include <cstdlib>

ToneHoles toneHoles(const std::filesystem::path& movie, int track, double seconds)
{
    const std::vector<float> heard = decodedAudio(movie, track);
    ToneHoles found;
    found.steadyLevel = medianBlockToneLevel(heard, kWholeTakeRate, kWholeTakeTone);
    // Rounded because the product can fall just short: 0.29 * 100 is slightly below 29 and would
    // lose a block if truncated.
    for (int block = 0; block < static_cast<int>(std::lround(seconds * 100)); ++block) {
        const double from = block * 0.01;
        if (toneLevel(heard, kWholeTakeRate, kWholeTakeTone, from, from + 0.01) < 0.7 * found.steadyLevel)
            found.holes.push_back(from);
    }
    return found;
}

std::vector<double> stillPictures(const std::filesystem::path& movie, double seconds)
{
    // A tiny picture: the changing window's corner spans its top left pixels.
    constexpr int width = 48;
    constexpr int height = 27;
    const auto corner = [&](double at) {
        const std::vector<unsigned char> frame = decodedRgbFrame(movie, at, width, height);
        std::vector<int> pixels;
        // Takes the first channel of 16 pixels, leaving out the outermost row and column; an
        // undecodable frame gives an empty list.
        for (int y = 1; y < 5 && !frame.empty(); ++y)
            for (int x = 1; x < 5; ++x)
                pixels.push_back(frame[static_cast<std::size_t>((y * width + x) * 3)]);
        return pixels;
    };
    std::vector<double> still;
    std::vector<int> before = corner(0);
    for (double at = 0.25; at <= seconds + 1e-9; at += 0.25) {
        const std::vector<int> now = corner(at);
        int change = 0;
        for (std::size_t i = 0; i < std::min(before.size(), now.size()); ++i)
            change = std::max(change, std::abs(now[i] - before[i]));
        // A missing frame counts as still. So does the moment after it, since nothing can be
        // compared and `change` stays 0.
        if (now.empty() || change < 20)
            still.push_back(at);
        before = now;
    }
    return still;
}
