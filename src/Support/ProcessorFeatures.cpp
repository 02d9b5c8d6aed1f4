/*
 * Decides which vector extensions kernels may use from two bit masks: what the processor was found
 * to have, probed once, and what the live caps allow. The has...() checks need their bits in both
 * masks, while offers() looks at the probe alone, so a cap does not change its answer. ScopedCap
 * saves the shared mask and puts it back, so caps must end in the reverse order of their making.
 */
#include "Support/ProcessorFeatures.h"

#include <atomic>

namespace ProcessorFeatures {
namespace {

enum Extension : unsigned {
    avx2 = 1u << 0,
    fma = 1u << 1,
    avx512 = 1u << 2,  // F and BW
    vbmi = 1u << 3,
    vnni = 1u << 4,
};

unsigned probed()
{
    static const unsigned extensions = [] {
        __builtin_cpu_init();
        unsigned found = 0;
        found |= __builtin_cpu_supports("avx2") ? avx2 : 0u;
        found |= __builtin_cpu_supports("fma") ? fma : 0u;
        found |= __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? avx512 : 0u;
        found |= __builtin_cpu_supports("avx512vbmi") ? vbmi : 0u;
        found |= __builtin_cpu_supports("avx512vnni") ? vnni : 0u;
        return found;
    }();
    return extensions;
}

// What a cap leaves the checks; every extension when none lives.
std::atomic<unsigned> allowed{~0u};

unsigned extensionsOf(Path path)
{
    switch (path) {
    case Path::plain:
        return 0;
    case Path::avx2:
        return avx2 | fma;
    case Path::avx512:
        return avx2 | fma | avx512;
    case Path::avx512Vbmi:
        return avx2 | fma | avx512 | vbmi;
    case Path::avx512Vnni:
        return avx2 | fma | avx512 | vnni;
    }
    return 0;
}

bool has(unsigned wanted)
{
    // Compared with `wanted`, not with zero, so that every bit must be there: avx2 | fma is 3, and
    // AVX2 alone gives 1, which fails.
    return (probed() & allowed.load(std::memory_order_relaxed) & wanted) == wanted;
}

} // namespace

bool hasAvx2()
{
    return has(avx2);
}

bool hasAvx2Fma()
{
    return has(avx2 | fma);
}

bool hasAvx512()
{
    return has(avx512);
}

bool hasAvx512Vbmi()
{
    return has(avx512 | vbmi);
}

bool hasAvx512Vnni()
{
    return has(avx512 | vnni);
}

const char* nameOf(Path path)
{
    switch (path) {
    case Path::plain:
        return "plain";
    case Path::avx2:
        return "AVX2";
    case Path::avx512:
        return "AVX-512";
    case Path::avx512Vbmi:
        return "AVX-512 VBMI";
    case Path::avx512Vnni:
        return "AVX-512 VNNI";
    }
    return "";
}

bool offers(Path path)
{
    const unsigned wanted = extensionsOf(path);
    return (probed() & wanted) == wanted;
}

ScopedCap::ScopedCap(Path path) : previous_(allowed.load())
{
    // Intersected, so an inner cap cannot widen an outer one: under avx2 (3), a cap to avx512 (7)
    // leaves 3.
    allowed.store(previous_ & extensionsOf(path));
}

ScopedCap::~ScopedCap()
{
    allowed.store(previous_);
}

} // namespace ProcessorFeatures
