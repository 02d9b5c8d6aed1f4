#include "Platform/Vision/NeuralNetwork.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace {

using NeuralOps::Activation;

// Thrown while the plan is made; never leaves this file.
struct Invalid {
    std::string reason;
};

[[noreturn]] void refuse(std::string reason)
{
    throw Invalid{std::move(reason)};
}

std::string shapeText(const TensorShape& s)
{
    return fmt::format("{}x{}x{}", s.height, s.width, s.channels);
}

bool takesActivation(OperatorKind kind)
{
    switch (kind) {
    case OperatorKind::conv2D:
    case OperatorKind::depthwiseConv2D:
    case OperatorKind::transposeConv2DBias:
    case OperatorKind::averagePool2D:
    case OperatorKind::add:
    case OperatorKind::multiply:
        return true;
    default:
        return false;
    }
}

std::optional<Activation> standaloneActivation(OperatorKind kind)
{
    switch (kind) {
    case OperatorKind::hardSwish: return Activation::hardSwish;
    case OperatorKind::relu: return Activation::relu;
    case OperatorKind::logistic: return Activation::sigmoid;
    default: return std::nullopt;
    }
}

} // namespace

struct NeuralNetwork::Plan {
    struct Slot {
        TensorShape shape;
        bool isImage = false;        // four axes with a batch of one
        const float* constant = nullptr;
        std::size_t constantCount = 0;
        int buffer = -1;             // the input and every computed result: its buffer
        bool available = false;      // the input, a constant, or written by an earlier step
    };
    struct Step {
        OperatorKind kind = OperatorKind::add;
        int input = -1;
        int second = -1;
        int output = -1;
        NeuralOps::Window window;
        int filterHeight = 0;
        int filterWidth = 0;
        int depthMultiplier = 1;
        Activation activation = Activation::none;
        bool alignCorners = false;
        bool halfPixelCenters = false;
        NeuralOps::PackedFilter packed;  // conv2D
        NeuralOps::Filter filter;        // transposed convolution, depthwise (data only)
        const float* bias = nullptr;
        int residual = -1;               // a tensor added to the activated result (an add folded in)
        Activation residualActivation = Activation::none;
    };

    NeuralGraph graph;  // owns the constants the slots point into
    std::vector<Slot> tensorSlots;
    std::vector<Step> steps;
    std::vector<std::vector<float>> buffers;  // shared by results whose lives do not overlap
    int input = -1;
    int output = -1;
    std::size_t bufferBytes = 0;

    ConstTensorView read(int tensor) const
    {
        const Slot& slot = tensorSlots[static_cast<std::size_t>(tensor)];
        return {slot.constant ? slot.constant : buffers[static_cast<std::size_t>(slot.buffer)].data(), slot.shape};
    }
    TensorView write(int tensor)
    {
        Slot& slot = tensorSlots[static_cast<std::size_t>(tensor)];
        return {buffers[static_cast<std::size_t>(slot.buffer)].data(), slot.shape};
    }

    void describeTensors();
    void plan();
    void planStep(const GraphOperation& op, const std::vector<int>& consumers);
    bool foldResidual(const GraphOperation& op, const std::vector<int>& consumers);
    const Slot& image(int tensor, const char* role);
    const Slot& constant(int tensor, const char* role);
    void produce(int tensor, const TensorShape& expected);
    void assignBuffers();
    void runStep(const Step& step);
};

void NeuralNetwork::Plan::describeTensors()
{
    tensorSlots.resize(graph.tensors.size());
    for (std::size_t i = 0; i < graph.tensors.size(); ++i) {
        const GraphTensor& tensor = graph.tensors[i];
        Slot& slot = tensorSlots[i];
        const std::vector<int>& axes = tensor.shape;
        if (axes.size() == 4 && axes[0] == 1) {
            slot.isImage = true;
            slot.shape = {axes[1], axes[2], axes[3]};
        } else if (axes.size() == 1) {
            slot.shape = {1, 1, axes[0]};
        }
        if (tensor.isConstant && !tensor.values.empty()) {
            slot.constant = tensor.values.data();
            slot.constantCount = tensor.values.size();
            slot.available = true;
        }
    }
}

const NeuralNetwork::Plan::Slot& NeuralNetwork::Plan::image(int tensor, const char* role)
{
    if (tensor < 0)
        refuse(fmt::format("the {} is missing", role));
    const Slot& slot = tensorSlots[static_cast<std::size_t>(tensor)];
    if (!slot.isImage)
        refuse(fmt::format("the {} \"{}\" is not an image tensor", role, graph.tensors[static_cast<std::size_t>(tensor)].name));
    if (!slot.available)
        refuse(fmt::format("the {} \"{}\" is read before it is written", role,
                           graph.tensors[static_cast<std::size_t>(tensor)].name));
    return slot;
}

const NeuralNetwork::Plan::Slot& NeuralNetwork::Plan::constant(int tensor, const char* role)
{
    if (tensor < 0)
        refuse(fmt::format("the {} is missing", role));
    const Slot& slot = tensorSlots[static_cast<std::size_t>(tensor)];
    if (!slot.constant)
        refuse(fmt::format("the {} \"{}\" is not a constant", role, graph.tensors[static_cast<std::size_t>(tensor)].name));
    return slot;
}

void NeuralNetwork::Plan::produce(int tensor, const TensorShape& expected)
{
    Slot& slot = tensorSlots[static_cast<std::size_t>(tensor)];
    const std::string& name = graph.tensors[static_cast<std::size_t>(tensor)].name;
    if (slot.available || graph.tensors[static_cast<std::size_t>(tensor)].isConstant)
        refuse(fmt::format("\"{}\" is written twice", name));
    if (!slot.isImage || !(slot.shape == expected) || expected.size() == 0)
        refuse(fmt::format("\"{}\" is declared {} where its operator makes {}", name, shapeText(slot.shape),
                           shapeText(expected)));
    // Every result counted as if it had a buffer of its own: a bound that holds
    // whatever assignBuffers() later shares.
    bufferBytes += expected.size() * sizeof(float);
    if (bufferBytes > kMaxBufferBytes)
        refuse("the network needs more memory than allowed");
    slot.available = true;
}

void NeuralNetwork::Plan::planStep(const GraphOperation& op, const std::vector<int>& consumers)
{
    using namespace NeuralOps;
    const auto arguments = [&](std::size_t inputs, std::size_t optional) {
        if (op.inputs.size() < inputs - optional || op.inputs.size() > inputs || op.outputs.size() != 1)
            refuse("an operator has the wrong number of inputs or outputs");
    };
    const auto input = [&](std::size_t i) { return i < op.inputs.size() ? op.inputs[i] : -1; };

    // A standalone activation folds into the step that made its input, when nothing else
    // reads it: after the residual where the step adds one.
    if (const auto activation = standaloneActivation(op.kind)) {
        arguments(1, 0);
        const int source = input(0);
        Activation* last = steps.empty()                 ? nullptr
                           : steps.back().residual >= 0 ? &steps.back().residualActivation
                                                         : &steps.back().activation;
        if (last && steps.back().output == source && takesActivation(steps.back().kind) && *last == Activation::none &&
            source >= 0 && consumers[static_cast<std::size_t>(source)] == 1 && source != output) {
            const TensorShape shape = image(source, "input").shape;
            bufferBytes -= shape.size() * sizeof(float);
            produce(op.outputs[0], shape);
            steps.back().output = op.outputs[0];
            *last = *activation;
            return;
        }
    }
    if (op.kind == OperatorKind::add && foldResidual(op, consumers))
        return;

    Step step;
    step.kind = op.kind;
    step.window = op.window;
    step.activation = op.activation;
    step.output = op.outputs.empty() ? -1 : op.outputs[0];
    switch (op.kind) {
    case OperatorKind::conv2D:
    case OperatorKind::transposeConv2DBias: {
        const bool transposed = op.kind == OperatorKind::transposeConv2DBias;
        arguments(3, transposed ? 0 : 1);
        const TensorShape in = image(input(0), "input").shape;
        const Slot& weights = constant(input(1), "filter");
        const GraphTensor& filterTensor = graph.tensors[static_cast<std::size_t>(input(1))];
        if (filterTensor.shape.size() != 4 || filterTensor.shape[3] != in.channels)
            refuse(fmt::format("filter \"{}\" does not fit its {} input", filterTensor.name, shapeText(in)));
        const Filter filter{weights.constant, filterTensor.shape[0], filterTensor.shape[1], filterTensor.shape[2],
                            filterTensor.shape[3]};
        if (input(2) >= 0) {
            const Slot& bias = constant(input(2), "bias");
            if (bias.constantCount != static_cast<std::size_t>(filter.outputs))
                refuse("a bias does not have one value per output channel");
            step.bias = bias.constant;
        }
        step.input = input(0);
        TensorShape out{0, 0, filter.outputs};
        if (transposed) {
            out.height = transposedOutputLength(in.height, filter.height, op.window.strideY, op.window.padding);
            out.width = transposedOutputLength(in.width, filter.width, op.window.strideX, op.window.padding);
            step.filter = filter;
        } else {
            out.height = windowOutputLength(in.height, filter.height, op.window.strideY, op.window.padding);
            out.width = windowOutputLength(in.width, filter.width, op.window.strideX, op.window.padding);
            step.packed = PackedFilter::pack(filter);
        }
        produce(step.output, out);
        break;
    }
    case OperatorKind::depthwiseConv2D: {
        arguments(3, 1);
        const TensorShape in = image(input(0), "input").shape;
        const Slot& weights = constant(input(1), "filter");
        const GraphTensor& filterTensor = graph.tensors[static_cast<std::size_t>(input(1))];
        const long channels = static_cast<long>(in.channels) * op.depthMultiplier;
        if (filterTensor.shape.size() != 4 || filterTensor.shape[0] != 1 || filterTensor.shape[3] != channels)
            refuse(fmt::format("filter \"{}\" does not fit its {} input", filterTensor.name, shapeText(in)));
        if (input(2) >= 0) {
            const Slot& bias = constant(input(2), "bias");
            if (bias.constantCount != static_cast<std::size_t>(channels))
                refuse("a bias does not have one value per output channel");
            step.bias = bias.constant;
        }
        step.input = input(0);
        step.filter.data = weights.constant;
        step.filterHeight = filterTensor.shape[1];
        step.filterWidth = filterTensor.shape[2];
        step.depthMultiplier = op.depthMultiplier;
        produce(step.output,
                {windowOutputLength(in.height, step.filterHeight, op.window.strideY, op.window.padding),
                 windowOutputLength(in.width, step.filterWidth, op.window.strideX, op.window.padding),
                 static_cast<int>(channels)});
        break;
    }
    case OperatorKind::averagePool2D: {
        arguments(1, 0);
        const TensorShape in = image(input(0), "input").shape;
        step.input = input(0);
        step.filterHeight = op.filterHeight;
        step.filterWidth = op.filterWidth;
        produce(step.output, {windowOutputLength(in.height, op.filterHeight, op.window.strideY, op.window.padding),
                              windowOutputLength(in.width, op.filterWidth, op.window.strideX, op.window.padding),
                              in.channels});
        break;
    }
    case OperatorKind::add:
    case OperatorKind::multiply: {
        arguments(2, 0);
        const TensorShape a = image(input(0), "first operand").shape;
        const TensorShape b = image(input(1), "second operand").shape;
        const auto axis = [](int x, int y) { return x == y || y == 1 ? x : x == 1 ? y : -1; };
        const TensorShape out{axis(a.height, b.height), axis(a.width, b.width), axis(a.channels, b.channels)};
        if (out.height < 0 || out.width < 0 || out.channels < 0)
            refuse(fmt::format("operands {} and {} do not broadcast", shapeText(a), shapeText(b)));
        step.input = input(0);
        step.second = input(1);
        produce(step.output, out);
        break;
    }
    case OperatorKind::hardSwish:
    case OperatorKind::relu:
    case OperatorKind::logistic: {
        arguments(1, 0);
        step.input = input(0);
        step.activation = *standaloneActivation(op.kind);
        produce(step.output, image(input(0), "input").shape);
        break;
    }
    case OperatorKind::resizeBilinear: {
        arguments(2, 0);
        const TensorShape in = image(input(0), "input").shape;
        if (input(1) < 0)
            refuse("a resize lacks its size");
        const GraphTensor& size = graph.tensors[static_cast<std::size_t>(input(1))];
        if (size.integers.size() != 2 || size.integers[0] < 1 || size.integers[1] < 1)
            refuse("a resize's size is not two positive integers");
        step.input = input(0);
        step.alignCorners = op.alignCorners;
        step.halfPixelCenters = op.halfPixelCenters;
        produce(step.output, {size.integers[0], size.integers[1], in.channels});
        break;
    }
    case OperatorKind::dequantize: {
        // Weights stored as half floats were widened when the file was read: the
        // result is the same constant under another name.
        arguments(1, 0);
        const Slot& source = constant(input(0), "input");
        Slot& result = tensorSlots[static_cast<std::size_t>(step.output)];
        GraphTensor& resultTensor = graph.tensors[static_cast<std::size_t>(step.output)];
        if (result.available || resultTensor.isConstant)
            refuse(fmt::format("\"{}\" is written twice", resultTensor.name));
        std::size_t count = 1;
        for (int axis : resultTensor.shape)
            count *= static_cast<std::size_t>(axis);
        if (count != source.constantCount)
            refuse(fmt::format("\"{}\" does not have the size of its source", resultTensor.name));
        result.constant = source.constant;
        result.constantCount = source.constantCount;
        result.available = true;
        return;
    }
    }
    steps.push_back(std::move(step));
}

// An add of the result of the step just planned, read by nothing else, and another
// image of its shape, written earlier: that step adds it while its values are at hand.
bool NeuralNetwork::Plan::foldResidual(const GraphOperation& op, const std::vector<int>& consumers)
{
    if (steps.empty() || op.inputs.size() != 2 || op.outputs.size() != 1)
        return false;
    Step& last = steps.back();
    const bool adds = last.kind == OperatorKind::conv2D || last.kind == OperatorKind::depthwiseConv2D ||
                      last.kind == OperatorKind::multiply;
    const int made = last.output;
    const int other = op.inputs[0] == made ? op.inputs[1] : op.inputs[0];
    if (!adds || last.residual >= 0 || made < 0 || other < 0 || other == made ||
        (op.inputs[0] != made && op.inputs[1] != made) || consumers[static_cast<std::size_t>(made)] != 1 ||
        made == output)
        return false;
    const Slot& result = tensorSlots[static_cast<std::size_t>(made)];
    const Slot& residual = tensorSlots[static_cast<std::size_t>(other)];
    if (!residual.isImage || !residual.available || residual.constant || !(residual.shape == result.shape))
        return false;
    const TensorShape shape = result.shape;
    bufferBytes -= shape.size() * sizeof(float);
    produce(op.outputs[0], shape);
    last.output = op.outputs[0];
    last.residual = other;
    last.residualActivation = op.activation;
    return true;
}

void NeuralNetwork::Plan::plan()
{
    describeTensors();
    if (graph.inputs.size() != 1 || graph.outputs.size() != 1)
        refuse("the network must have one input and one output");
    input = graph.inputs[0];
    output = graph.outputs[0];
    Slot& in = tensorSlots[static_cast<std::size_t>(input)];
    if (!in.isImage || in.available || in.shape.size() == 0)
        refuse("the network's input is not an image tensor");
    bufferBytes = in.shape.size() * sizeof(float);
    if (bufferBytes > kMaxBufferBytes)
        refuse("the network needs more memory than allowed");
    in.available = true;

    std::vector<int> consumers(graph.tensors.size(), 0);
    for (const GraphOperation& op : graph.operations)
        for (int tensor : op.inputs)
            if (tensor >= 0)
                ++consumers[static_cast<std::size_t>(tensor)];
    for (const GraphOperation& op : graph.operations)
        planStep(op, consumers);

    const Slot& out = tensorSlots[static_cast<std::size_t>(output)];
    if (!out.available || out.constant || output == input)
        refuse("the network's output is never computed");
    assignBuffers();
}

// A result's buffer goes back to the free list after the last step that reads it, so the
// working set stays a few tensors in size.
void NeuralNetwork::Plan::assignBuffers()
{
    const int never = -1;
    const int pastLastStep = static_cast<int>(steps.size());
    std::vector<int> lastRead(tensorSlots.size(), never);
    for (std::size_t i = 0; i < steps.size(); ++i)
        for (int tensor : {steps[i].input, steps[i].second, steps[i].residual})
            if (tensor >= 0)
                lastRead[static_cast<std::size_t>(tensor)] = static_cast<int>(i);
    lastRead[static_cast<std::size_t>(output)] = pastLastStep;

    std::vector<int> idle;
    const auto take = [&](int tensor) {
        const std::size_t need = tensorSlots[static_cast<std::size_t>(tensor)].shape.size();
        auto best = idle.end();
        for (auto it = idle.begin(); it != idle.end(); ++it) {
            const std::size_t capacity = buffers[static_cast<std::size_t>(*it)].size();
            if (capacity >= need && (best == idle.end() || capacity < buffers[static_cast<std::size_t>(*best)].size()))
                best = it;
        }
        int chosen = static_cast<int>(buffers.size());
        if (best != idle.end()) {
            chosen = *best;
            idle.erase(best);
        } else {
            buffers.emplace_back(need, 0.0f);
        }
        tensorSlots[static_cast<std::size_t>(tensor)].buffer = chosen;
    };
    const auto release = [&](int tensor, int step) {
        const Slot& slot = tensorSlots[static_cast<std::size_t>(tensor)];
        if (slot.buffer >= 0 && !slot.constant && lastRead[static_cast<std::size_t>(tensor)] <= step)
            idle.push_back(slot.buffer);
    };
    take(input);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int step = static_cast<int>(i);
        take(steps[i].output);
        if (steps[i].input >= 0)
            release(steps[i].input, step);
        if (steps[i].second >= 0 && steps[i].second != steps[i].input)
            release(steps[i].second, step);
        if (steps[i].residual >= 0 && steps[i].residual != steps[i].input && steps[i].residual != steps[i].second)
            release(steps[i].residual, step);
        release(steps[i].output, step);  // a result nobody reads
    }
}

void NeuralNetwork::Plan::runStep(const Step& step)
{
    using namespace NeuralOps;
    const ConstTensorView in = read(step.input);
    const TensorView out = write(step.output);
    const Residual residual = step.residual >= 0 ? Residual{read(step.residual), step.residualActivation} : Residual{};
    switch (step.kind) {
    case OperatorKind::conv2D:
        conv2D(in, step.packed, step.bias, out, step.window, step.activation, residual);
        return;
    case OperatorKind::transposeConv2DBias:
        transposeConv2D(in, step.filter, step.bias, out, step.window, step.activation);
        return;
    case OperatorKind::depthwiseConv2D:
        depthwiseConv2D(in, step.filter.data, step.filterHeight, step.filterWidth, step.bias, out, step.window,
                        step.depthMultiplier, step.activation, residual);
        return;
    case OperatorKind::averagePool2D:
        averagePool2D(in, out, step.filterHeight, step.filterWidth, step.window, step.activation);
        return;
    case OperatorKind::add:
        add(in, read(step.second), out, step.activation);
        return;
    case OperatorKind::multiply:
        multiply(in, read(step.second), out, step.activation, residual);
        return;
    case OperatorKind::hardSwish:
    case OperatorKind::relu:
    case OperatorKind::logistic:
        activate(in, out, step.activation);
        return;
    case OperatorKind::resizeBilinear:
        resizeBilinear(in, out, step.alignCorners, step.halfPixelCenters);
        return;
    case OperatorKind::dequantize:
        return;  // folded when planned
    }
}

NeuralNetwork::NeuralNetwork() : plan_(std::make_unique<Plan>()) {}
NeuralNetwork::~NeuralNetwork() = default;

Result<std::unique_ptr<NeuralNetwork>, VisionError> NeuralNetwork::create(NeuralGraph graph)
{
    std::unique_ptr<NeuralNetwork> network(new NeuralNetwork());
    network->plan_->graph = std::move(graph);
    try {
        network->plan_->plan();
    } catch (const Invalid& invalid) {
        return fail(VisionError{"invalid network: " + invalid.reason});
    } catch (const std::bad_alloc&) {
        return fail(VisionError{"invalid network: too large to hold"});
    }
    return network;
}

TensorView NeuralNetwork::input()
{
    return plan_->write(plan_->input);
}

void NeuralNetwork::run()
{
    for (const Plan::Step& step : plan_->steps)
        plan_->runStep(step);
}

ConstTensorView NeuralNetwork::output() const
{
    return plan_->read(plan_->output);
}
