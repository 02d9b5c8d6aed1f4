#pragma once

// The vector extensions this processor offers beyond the x86-64 baseline, asked once for
// the whole program. Kernels built for wider lanes run only where these say so; they ask
// on every call, so a cap (below) reaches every kernel.
namespace ProcessorFeatures {

bool hasAvx2();
// AVX2 together with fused multiply-add.
bool hasAvx2Fma();
// AVX-512 with its byte and word instructions (F and BW).
bool hasAvx512();
// AVX-512 F and BW with the byte permutes of VBMI.
bool hasAvx512Vbmi();
// AVX-512 F and BW with the multiply-adds of byte and word pairs (VNNI).
bool hasAvx512Vnni();

// The ways a kernel can run, from the plain loops up. Each allows the extensions of the
// one before it: AVX2 with FMA; AVX-512 F and BW; then either VBMI or VNNI beside them.
enum class Path { plain, avx2, avx512, avx512Vbmi, avx512Vnni };

const char* nameOf(Path path);
// True where this processor has every extension the path uses.
bool offers(Path path);

// While it lives, the checks above answer as if the processor had at most the extensions
// of path: tests run each of a kernel's paths on one machine. It holds for every thread
// (kernels run on worker threads), so it is made only where no kernel runs meanwhile;
// caps nest, the inner one narrowing the outer.
class ScopedCap {
public:
    explicit ScopedCap(Path path);
    ~ScopedCap();
    ScopedCap(const ScopedCap&) = delete;
    ScopedCap& operator=(const ScopedCap&) = delete;

private:
    unsigned previous_;
};

} // namespace ProcessorFeatures
