#pragma once

#include "Platform/Vision/NeuralOps.h"

#include <cstdint>
#include <string>
#include <vector>

// A network as read from a model file: its tensors, and its operations in the order
// they run. Plain values; NeuralNetwork checks that they fit together.
struct GraphTensor {
    std::string name;
    std::vector<int> shape;            // as stored: NHWC for images, one axis for a bias
    bool isConstant = false;
    std::vector<float> values;         // a constant float tensor (half floats widened)
    std::vector<std::int32_t> integers;  // a constant integer tensor (sizes)
};

enum class OperatorKind {
    conv2D,
    depthwiseConv2D,
    transposeConv2DBias,
    averagePool2D,
    add,
    multiply,
    hardSwish,
    relu,
    logistic,
    resizeBilinear,
    dequantize,
};

struct GraphOperation {
    OperatorKind kind = OperatorKind::add;
    std::vector<int> inputs;   // tensor indices; -1 is an omitted optional input
    std::vector<int> outputs;
    NeuralOps::Window window;
    int filterWidth = 0;       // pooling only
    int filterHeight = 0;
    int depthMultiplier = 1;
    NeuralOps::Activation activation = NeuralOps::Activation::none;
    bool alignCorners = false;
    bool halfPixelCenters = false;
};

struct NeuralGraph {
    std::vector<GraphTensor> tensors;
    std::vector<GraphOperation> operations;
    std::vector<int> inputs;
    std::vector<int> outputs;
};
