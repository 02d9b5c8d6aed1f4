#pragma once

#include "Platform/Vision/NeuralGraph.h"
#include "Platform/Vision/Tensor.h"
#include "Platform/Vision/VisionError.h"
#include "Support/Result.h"

#include <memory>
#include <vector>

// Runs a graph of one image input and one output. create() checks the whole graph
// before anything runs: every shape against what its operator makes of its inputs,
// every tensor read is a constant, the input or an earlier result, and the buffers fit
// in a memory cap; so run() cannot fail. A standalone activation right after the
// operator feeding only it is folded into that operator.
//
// Not thread-safe: one network runs one image at a time (its operators use the image
// layer's threads themselves).
class NeuralNetwork {
public:
    static constexpr std::size_t kMaxBufferBytes = std::size_t{256} << 20;

    static Result<std::unique_ptr<NeuralNetwork>, VisionError> create(NeuralGraph graph);
    ~NeuralNetwork();
    NeuralNetwork(const NeuralNetwork&) = delete;
    NeuralNetwork& operator=(const NeuralNetwork&) = delete;

    // Where the caller writes the input before run().
    TensorView input();
    void run();
    // The result of the last run(); valid until the next.
    ConstTensorView output() const;

private:
    NeuralNetwork();
    struct Plan;
    std::unique_ptr<Plan> plan_;
};
