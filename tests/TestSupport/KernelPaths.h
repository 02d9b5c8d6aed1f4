#pragma once

#include "Support/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

// Every path of a kernel family run on this machine against the plain one. A kernel picks
// the widest path the processor has, so without a cap a machine checks only that one.
namespace KernelPaths {

using ProcessorFeatures::Path;

inline std::vector<std::uint8_t> bytesOf(const QImage& image)
{
    std::vector<std::uint8_t> bytes;
    const auto rowBytes = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.depth() / 8);
    for (int y = 0; y < image.height(); ++y) {
        bytes.insert(bytes.end(), image.constScanLine(y), image.constScanLine(y) + rowBytes);
    }
    return bytes;
}

// Premultiplied ARGB32 pixels from seed: every pixel opaque, or rows that change between
// opaque runs and pixels of any alpha (kernels take opaque blocks a faster way).
inline QImage randomPixels(QSize size, std::uint32_t seed, bool allOpaque)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool opaque = allOpaque || (x / 37 + y) % 3 != 0;
            const std::uint32_t a = opaque ? 255u : random() % 256u;
            const auto channel = [&] { return a == 0 ? 0u : static_cast<std::uint32_t>(random() % (a + 1)); };
            row[x] = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
        }
    }
    return image;
}

// Where two byte strings first differ, for the failure message; -1 where they do not.
inline long firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size()) {
        return static_cast<long>(std::min(a.size(), b.size()));
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The paths of a family this processor offers, in order, the plain one left out.
inline std::vector<Path> offered(std::initializer_list<Path> paths)
{
    std::vector<Path> result;
    for (const Path path : paths) {
        if (path != Path::plain && ProcessorFeatures::offers(path)) {
            result.push_back(path);
        }
    }
    return result;
}

// Names the paths a test ran and those this processor lacks (skipped) in the test's
// output and its XML record.
inline void reportPaths(std::initializer_list<Path> paths)
{
    std::string ran = "plain";
    std::string skipped;
    for (const Path path : paths) {
        if (path == Path::plain) {
            continue;
        }
        std::string& list = ProcessorFeatures::offers(path) ? ran : skipped;
        list += (list.empty() ? "" : ", ") + std::string(ProcessorFeatures::nameOf(path));
    }
    ::testing::Test::RecordProperty("paths_run", ran);
    ::testing::Test::RecordProperty("paths_skipped", skipped.empty() ? "none" : skipped);
    std::printf("[  PATHS   ] ran: %s; skipped (this processor lacks them): %s\n", ran.c_str(),
                skipped.empty() ? "none" : skipped.c_str());
}

// run() (giving bytes) under a cap of each offered path of paths, each compared byte for
// byte with its result under the plain path; what names the case in a failure.
template <class Run>
void expectSameAsPlain(std::initializer_list<Path> paths, const std::string& what, Run run)
{
    std::vector<std::uint8_t> plain;
    {
        const ProcessorFeatures::ScopedCap cap(Path::plain);
        plain = run();
    }
    ASSERT_FALSE(plain.empty()) << what;
    for (const Path path : offered(paths)) {
        const ProcessorFeatures::ScopedCap cap(path);
        const std::vector<std::uint8_t> got = run();
        EXPECT_EQ(firstDifference(got, plain), -1)
            << ProcessorFeatures::nameOf(path) << " path differs from the plain one (at the byte shown): " << what;
    }
}

// The same for kernels of floating-point values whose paths add in another order or fuse
// multiplies with adds: each value within tolerance of the plain path's, relative to the
// value where it exceeds 1.
template <class Run>
void expectNearPlain(std::initializer_list<Path> paths, const std::string& what, float tolerance, Run run)
{
    std::vector<float> plain;
    {
        const ProcessorFeatures::ScopedCap cap(Path::plain);
        plain = run();
    }
    ASSERT_FALSE(plain.empty()) << what;
    for (const Path path : offered(paths)) {
        const ProcessorFeatures::ScopedCap cap(path);
        const std::vector<float> got = run();
        ASSERT_EQ(got.size(), plain.size()) << what;
        float worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::abs(got[i] - plain[i]) / std::max(1.0f, std::abs(plain[i])));
        }
        EXPECT_LE(worst, tolerance) << ProcessorFeatures::nameOf(path) << " path strays from the plain one: " << what;
    }
}

} // namespace KernelPaths
