/*
 * Checks that a ScopedCap narrows what the feature checks report while it lives, and that offers()
 * answers for the machine regardless of it. The expected values come from the machine itself, so
 * no particular processor is needed. They must therefore be read before the first cap is made.
 */
#include "Support/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <thread>

using ProcessorFeatures::Path;
using ProcessorFeatures::ScopedCap;

namespace {

struct Seen {
    bool avx2, avx2Fma, avx512, vbmi, vnni;
};

Seen seen()
{
    return {ProcessorFeatures::hasAvx2(), ProcessorFeatures::hasAvx2Fma(), ProcessorFeatures::hasAvx512(),
            ProcessorFeatures::hasAvx512Vbmi(), ProcessorFeatures::hasAvx512Vnni()};
}

} // namespace

TEST(ProcessorFeatures, ACapHidesTheExtensionsBeyondItsPathAndKeepsThoseWithin)
{
    const Seen machine = seen();
    struct Case {
        Path path;
        Seen expected;
    };
    // The paths are not a plain ladder: avx512Vbmi and avx512Vnni both build on avx512, but each
    // hides the other's extension.
    const Case cases[] = {
        {Path::plain, {false, false, false, false, false}},
        {Path::avx2, {machine.avx2, machine.avx2Fma, false, false, false}},
        {Path::avx512, {machine.avx2, machine.avx2Fma, machine.avx512, false, false}},
        {Path::avx512Vbmi, {machine.avx2, machine.avx2Fma, machine.avx512, machine.vbmi, false}},
        {Path::avx512Vnni, {machine.avx2, machine.avx2Fma, machine.avx512, false, machine.vnni}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProcessorFeatures::nameOf(c.path));
        // Lives for one round only. Caps add up, so if the plain cap of the first row lasted, it
        // would hide everything in the later rows.
        const ScopedCap cap(c.path);
        const Seen s = seen();
        EXPECT_EQ(s.avx2, c.expected.avx2);
        EXPECT_EQ(s.avx2Fma, c.expected.avx2Fma);
        EXPECT_EQ(s.avx512, c.expected.avx512);
        EXPECT_EQ(s.vbmi, c.expected.vbmi);
        EXPECT_EQ(s.vnni, c.expected.vnni);
    }
    // Offered means the machine has the path's extensions, whatever the cap.
    const ScopedCap cap(Path::plain);
    // Compared with avx2Fma rather than avx2, because the path needs both extensions.
    EXPECT_EQ(ProcessorFeatures::offers(Path::avx2), machine.avx2Fma);
    EXPECT_EQ(ProcessorFeatures::offers(Path::avx512Vnni), machine.vnni);
}

TEST(ProcessorFeatures, TheChecksAreWholeAgainOnceTheCapEnds)
{
    const Seen machine = seen();
    {
        const ScopedCap cap(Path::plain);
    }
    const Seen after = seen();
    EXPECT_EQ(after.avx512, machine.avx512);
    EXPECT_EQ(after.vnni, machine.vnni);
}

TEST(ProcessorFeatures, CapsNestAndReachOtherThreads)
{
    const bool machineAvx2 = ProcessorFeatures::hasAvx2();
    {
        const ScopedCap outer(Path::avx2);
        {
            // A wider inner cap cannot give back what the outer one took.
            const ScopedCap inner(Path::avx512Vnni);
            EXPECT_FALSE(ProcessorFeatures::hasAvx512());
            EXPECT_EQ(ProcessorFeatures::hasAvx2(), machineAvx2);
        }
        {
            const ScopedCap inner(Path::plain);
            // Starts as true, so a false can only come from the worker. The join makes its write
            // visible here.
            bool workerSawAvx2 = true;
            std::thread worker([&] { workerSawAvx2 = ProcessorFeatures::hasAvx2(); });
            worker.join();
            EXPECT_FALSE(workerSawAvx2);
        }
        // The end of the inner cap leads back to the outer one, not to the bare machine: AVX2 is
        // reported again, AVX-512 stays hidden.
        EXPECT_EQ(ProcessorFeatures::hasAvx2(), machineAvx2);
        EXPECT_FALSE(ProcessorFeatures::hasAvx512());
    }
    EXPECT_TRUE(ProcessorFeatures::offers(Path::plain));
}
