#include "Support/ProcessorFeatures.h"

namespace ProcessorFeatures {
namespace {

struct Features {
    bool avx2 = false;
    bool fma = false;
    bool avx512 = false;
    bool vbmi = false;
    bool vnni = false;
};

const Features& features()
{
    static const Features f = [] {
        __builtin_cpu_init();
        Features probed;
        probed.avx2 = __builtin_cpu_supports("avx2");
        probed.fma = __builtin_cpu_supports("fma");
        probed.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        probed.vbmi = __builtin_cpu_supports("avx512vbmi");
        probed.vnni = probed.avx512 && __builtin_cpu_supports("avx512vnni");
        return probed;
    }();
    return f;
}

} // namespace

bool hasAvx2()
{
    return features().avx2;
}

bool hasAvx2Fma()
{
    return features().avx2 && features().fma;
}

bool hasAvx512()
{
    return features().avx512;
}

bool hasAvx512Vbmi()
{
    return features().avx512 && features().vbmi;
}

bool hasAvx512Vnni()
{
    return features().vnni;
}

} // namespace ProcessorFeatures
