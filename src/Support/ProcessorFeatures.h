#pragma once

// The vector extensions this processor offers beyond the x86-64 baseline, asked once for
// the whole program. Kernels built for wider lanes run only where these say so.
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

} // namespace ProcessorFeatures
