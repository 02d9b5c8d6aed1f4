#pragma once

#include "Platform/Vision/NeuralKernels.h"

// The convolutions of NeuralKernels in sixteen-lane registers, for processors with
// AVX-512 (looked up once), where one fused multiply-add does the work of two eight-lane
// ones. Same runs and weights; a last block of eight channels is done in half a register.
namespace NeuralKernels512 {

// True where the processor runs the kernels below (AVX-512 F and BW).
bool available();

// Weights packed [height][width][inputs][outputs]; outputs a multiple of 8.
void convolve(const NeuralKernels::Run& run, int outputs);
// Multiplier 1; weights [height][width][channels]; channels a multiple of 8.
void depthwise(const NeuralKernels::Run& run);

} // namespace NeuralKernels512
