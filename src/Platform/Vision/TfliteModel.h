#pragma once

#include "Platform/Vision/NeuralGraph.h"
#include "Platform/Vision/VisionError.h"
#include "Support/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Model files in the ".tflite" form: one flatbuffer of tensors, buffers and operators.
// Only the tables a NeuralNetwork runs are read. The bytes are untrusted: every offset,
// length and index is checked against them before it is followed, and a file that
// breaks a rule, or holds an operator or a tensor type we do not run, is refused whole.
namespace TfliteModel {

// The graph of the model's first subgraph.
Result<NeuralGraph, VisionError> parse(std::span<const std::uint8_t> bytes);

// The whole file; a file larger than maxBytes is refused before it is read. The error
// says why, the caller names the file.
Result<std::vector<std::uint8_t>, VisionError> readFile(const std::filesystem::path& file, std::size_t maxBytes);

// An IEEE 754 half-precision value (the form weights are stored in) widened to float.
float halfToFloat(std::uint16_t half);

} // namespace TfliteModel
