/*
 * Checks the TensorFlow Lite reader and the network built from its graph, mostly on models that
 * TfliteBuilder writes in memory. A ModelSpec goes through model() to bytes, and networkOf()
 * parses these and creates a network, or returns the error of whichever step refused. Results are
 * compared with the same computation made by direct NeuralOps calls. The refusal tests each damage
 * a sound model, in its description or in its bytes, and look at the error message. The last test
 * needs the real segmentation model on disk.
 */
#include "Platform/Vision/NeuralNetwork.h"
#include "Platform/Vision/SelfieSegmentationModel.h"
#include "Platform/Vision/TfliteModel.h"

#include "TfliteBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>

using namespace TfliteBuilder;
using NeuralOps::Activation;
using NeuralOps::Padding;

namespace {

// Builtin codes and option kinds as the format numbers them.
enum : std::int32_t { kAdd = 0, kAveragePool = 1, kConv = 3, kDequantize = 6, kLogistic = 14, kMul = 18, kRelu = 19,
                      kResizeBilinear = 23, kCustom = 32, kHardSwish = 117 };
enum : std::uint8_t { kConvOptions = 1, kPoolOptions = 5, kResizeOptions = 15 };

// The standard fixes the numbers std::mt19937 yields for a seed, so the weights are the same on
// every run and platform.
std::vector<std::uint16_t> randomHalves(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint16_t> halves(count);
    for (std::uint16_t& h : halves) {
        // The sign is bit 15, the fraction the low ten bits, and the exponent field 12 to 15 comes
        // from the bits above 16, so the parts don't overlap. Zeros, subnormals, infinities and
        // NaNs can't occur. For r = 0x00010000 the exponent is 13 and the half 0x3400, which is
        // 0.25.
        const std::uint32_t r = generator();
        // Magnitudes 1/8 to 2, either sign.
        h = static_cast<std::uint16_t>((r & 0x8000u) | ((12u + (r >> 16) % 4u) << 10) | (r & 0x3ffu));
    }
    return halves;
}

std::vector<float> randomFloats(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<float> values(count);
    // The 24 bits kept fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so the
    // values run from -1 to just under 1.
    for (float& v : values)
        v = static_cast<float>(generator() >> 8) / static_cast<float>(1u << 23) - 1.0f;
    return values;
}

// The custom operator takes its options as three plain integers, 12 bytes in this order, and not
// as a table. Cutting them to 8 bytes loses the last stride, which a refusal case relies on.
std::vector<std::uint8_t> transposeOptions(std::int32_t padding, std::int32_t strideX, std::int32_t strideY)
{
    return intBytes({padding, strideX, strideY});
}

// A small network with every operator the segmentation model uses: half-float weights
// widened by dequantize, a strided convolution, hard-swish, a squeeze (global pool and
// multiply), a residual add, bilinear growth, a transposed convolution and a sigmoid.
struct SmallModel {
    // The weights below are members, not constructor locals, because expected() computes with the
    // same numbers that the constructor puts into the buffers. They are initialised before the
    // constructor's body reads them.
    ModelSpec spec;
    // Filters are ordered output channels, height, width, input channels. These 108 halves take
    // 216 bytes, the number a refusal message quotes.
    std::vector<std::uint16_t> convWeights = randomHalves(4 * 3 * 3 * 3, 11);
    std::vector<std::uint16_t> convBias = randomHalves(4, 12);
    std::vector<float> transposeWeights = randomFloats(1 * 2 * 2 * 4, 13);
    std::vector<float> transposeBias = randomFloats(1, 14);

    SmallModel()
    {
        // Operators name these entries by position, so the order matters: 0 is dequantize, 7 the
        // custom transposed convolution, 8 the sigmoid. The refusal cases use the same positions.
        spec.codes = {{kDequantize, ""}, {kConv, ""}, {kHardSwish, ""}, {kAveragePool, ""}, {kMul, ""},
                      {kAdd, ""},        {kResizeBilinear, ""}, {kCustom, "Convolution2DTransposeBias"},
                      {kLogistic, ""}};
        // Buffer 0 is empty and marks a tensor without stored data, one that is fed in or
        // computed. Buffer 3 holds the target size of the resize.
        spec.buffers = {{}, halfBytes(convWeights), halfBytes(convBias), intBytes({8, 8}),
                        floatBytes(transposeWeights), floatBytes(transposeBias)};
        // The numbers after each shape are the element type and the buffer. Operators and the
        // refusal cases refer to tensors by the positions noted at the right, so a new tensor
        // belongs at the end, as "residual" does.
        spec.tensors = {
            {{1, 8, 8, 3}, 0, 0, "input"},          // 0
            {{4, 3, 3, 3}, 1, 1, "conv/Kernel"},    // 1
            {{4}, 1, 2, "conv/Bias"},               // 2
            {{4, 3, 3, 3}, 0, 0, "conv/Kernel_f"},  // 3
            {{4}, 0, 0, "conv/Bias_f"},             // 4
            {{1, 4, 4, 4}, 0, 0, "conv"},           // 5
            {{1, 4, 4, 4}, 0, 0, "swish"},          // 6
            {{1, 1, 1, 4}, 0, 0, "pool"},           // 7
            {{1, 4, 4, 4}, 0, 0, "scaled"},         // 8
            {{2}, 2, 3, "size"},                    // 9
            {{1, 8, 8, 4}, 0, 0, "grown"},          // 10
            {{1, 2, 2, 4}, 0, 4, "segment/Kernel"}, // 11
            {{1}, 0, 5, "segment/Bias"},            // 12
            {{1, 16, 16, 1}, 0, 0, "segment"},      // 13
            {{1, 16, 16, 1}, 0, 0, "mask"},         // 14
            {{1, 4, 4, 4}, 0, 0, "residual"},       // 15
        };
        // Field 0, the padding, is left unset and so takes its default, 0. With stride 2 the 8x8
        // input becomes 4x4.
        auto convOptions = table();
        convOptions->i32(1, 2).i32(2, 2);  // same padding, stride 2
        // Fields 1 and 2 are the strides, 3 and 4 the window. A 4x4 window without padding fits
        // the 4x4 input once, leaving one value per channel.
        auto poolOptions = table();
        poolOptions->i8(0, 1).i32(1, 4).i32(2, 4).i32(3, 4).i32(4, 4);  // valid, global
        auto resizeOptions = table();
        resizeOptions->u8(3, 1);  // half-pixel centres
        // Each entry gives the code's position, inputs, outputs, kind of options, options and
        // custom options. The order is the order of execution: an operator may read only what an
        // earlier one wrote, a constant or the input. The transposed convolution's padding 1 means
        // same, whereas 1 means valid in the pool's options.
        spec.operators = {
            {0, {1}, {3}, 0, nullptr, {}},
            {0, {2}, {4}, 0, nullptr, {}},
            {1, {0, 3, 4}, {5}, kConvOptions, convOptions, {}},
            {2, {5}, {6}, 0, nullptr, {}},
            {3, {6}, {7}, kPoolOptions, poolOptions, {}},
            {4, {6, 7}, {8}, 0, nullptr, {}},
            {5, {8, 6}, {15}, 0, nullptr, {}},
            {6, {15, 9}, {10}, kResizeOptions, resizeOptions, {}},
            {7, {10, 11, 12}, {13}, 0, nullptr, transposeOptions(1, 2, 2)},
            {8, {13}, {14}, 0, nullptr, {}},
        };
        // Tensors 0 and 14, "input" and "mask", are the ends of the network; the graph must have
        // one of each.
        spec.inputs = {0};
        spec.outputs = {14};
    }

    // The same computation made of the operators themselves.
    Tensor expected(const Tensor& input) const
    {
        using namespace NeuralOps;
        // The halves are widened by the reader's own halfToFloat(), so a fault there would show on
        // both sides alike. HalfFloatsWiden checks that function against fixed numbers.
        std::vector<float> weights, bias;
        for (std::uint16_t h : convWeights)
            weights.push_back(TfliteModel::halfToFloat(h));
        for (std::uint16_t h : convBias)
            bias.push_back(TfliteModel::halfToFloat(h));
        // These shapes have no batch axis: the model declares 1x4x4x4 where the operators work on
        // 4x4x4.
        Tensor conv({4, 4, 4}), swish({4, 4, 4}), pool({1, 1, 4}), scaled({4, 4, 4}), residual({4, 4, 4});
        Tensor grown({8, 8, 4}), segment({16, 16, 1}), mask({16, 16, 1});
        conv2D(input.view(), PackedFilter::pack({weights.data(), 4, 3, 3, 3}), bias.data(), conv.view(),
               {2, 2, Padding::same}, Activation::none);
        activate(conv.view(), swish.view(), Activation::hardSwish);
        averagePool2D(swish.view(), pool.view(), 4, 4, {4, 4, Padding::valid}, Activation::none);
        // The pool's 1x1x4 result is spread over all 4x4 positions, scaling each channel by its
        // own factor.
        multiply(swish.view(), pool.view(), scaled.view(), Activation::none);
        add(scaled.view(), swish.view(), residual.view(), Activation::none);
        // The two flags must agree with the resize options in the constructor, where only field 3,
        // the half-pixel centres, is set.
        resizeBilinear(residual.view(), grown.view(), false, true);
        transposeConv2D(grown.view(), {transposeWeights.data(), 1, 2, 2, 4}, transposeBias.data(), segment.view(),
                        {2, 2, Padding::same}, Activation::none);
        activate(segment.view(), mask.view(), Activation::sigmoid);
        return mask;
    }
};

// Both steps return the same error type, so a test sees one message and needn't know whether
// parsing or building the network refused the model.
Result<std::unique_ptr<NeuralNetwork>, VisionError> networkOf(const std::vector<std::uint8_t>& bytes)
{
    Result<NeuralGraph, VisionError> graph = TfliteModel::parse(bytes);
    if (!graph)
        return fail(graph.error());
    return NeuralNetwork::create(std::move(*graph));
}

} // namespace

TEST(TfliteModel, RunsASmallModelLikeItsOperators)
{
    const SmallModel small;
    auto network = networkOf(model(small.spec));
    ASSERT_TRUE(network) << network.error().message;
    // The view points at memory the network reads from, so writing through its data is how a
    // picture gets in. The test keeps its own copy in picture for expected().
    TensorView input = (*network)->input();
    ASSERT_EQ(input.shape, (TensorShape{8, 8, 3}));
    Tensor picture(input.shape);
    picture.values = randomFloats(picture.shape.size(), 21);
    std::copy(picture.values.begin(), picture.values.end(), input.data);
    (*network)->run();
    const ConstTensorView output = (*network)->output();
    ASSERT_EQ(output.shape, (TensorShape{16, 16, 1}));
    const Tensor expected = small.expected(picture);
    // The network may fold or reorder arithmetic, so values are compared within 1e-5 and not bit
    // for bit.
    for (std::size_t k = 0; k < expected.values.size(); ++k)
        ASSERT_NEAR(output.data[k], expected.values[k], 1e-5) << k;

    // A second run over other values gives their result, not a mix with the first.
    picture.values = randomFloats(picture.shape.size(), 22);
    // The input is filled again before the second run, which follows on the same network so that
    // anything left over from the first would show.
    std::copy(picture.values.begin(), picture.values.end(), (*network)->input().data);
    (*network)->run();
    const Tensor second = small.expected(picture);
    for (std::size_t k = 0; k < second.values.size(); ++k)
        ASSERT_NEAR((*network)->output().data[k], second.values[k], 1e-5) << k;
}

// A residual add after a convolution is done by the convolution where nothing else reads
// its result, an activation after the add included; the results are those of the
// operators one by one in every arrangement.
TEST(TfliteModel, AResidualAddGivesTheResultOfItsOperators)
{
    using namespace NeuralOps;
    // Eight output channels of a 1x1 filter over eight input channels: the convolution keeps the
    // input's 4x5x8 shape, as the residual add needs.
    const std::vector<float> weights = randomFloats(8 * 8, 31);
    const std::vector<float> bias = randomFloats(8, 32);
    struct Case {
        const char* name;
        // A fused relu6 bounds the convolution's values and not the sum, so a sum above 6 has to
        // survive folding.
        std::int8_t convActivation;  // as the format numbers them: 0 none, 3 relu6
        bool convFirst;              // add(conv, input) or add(input, conv)
        bool reluAfter;              // a standalone relu on the sum
        // The convolution's own values are then needed after the first add, so they mustn't be
        // replaced by the sum.
        bool convReadTwice;          // the sum added to the convolution again
    };
    // Only results are compared, so these cases show that an arrangement computes correctly, not
    // whether a fold took place.
    const Case cases[] = {
        {"plain residual", 0, true, false, false},
        {"operands swapped, relu6 before the add", 3, false, false, false},
        {"a relu after the add", 0, true, true, false},
        {"the convolution read twice: nothing folds", 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelSpec spec;
        spec.codes = {{kConv, ""}, {kAdd, ""}, {kRelu, ""}};
        spec.buffers = {{}, floatBytes(weights), floatBytes(bias)};
        spec.tensors = {
            {{1, 4, 5, 8}, 0, 0, "input"},    // 0
            {{8, 1, 1, 8}, 0, 1, "weights"},  // 1
            {{8}, 0, 2, "bias"},              // 2
            {{1, 4, 5, 8}, 0, 0, "conv"},     // 3
            {{1, 4, 5, 8}, 0, 0, "sum"},      // 4
            {{1, 4, 5, 8}, 0, 0, "result"},   // 5
        };
        auto convOptions = table();
        convOptions->i32(1, 1).i32(2, 1).i8(3, c.convActivation);
        spec.operators = {{0, {0, 1, 2}, {3}, kConvOptions, convOptions, {}},
                          {1, c.convFirst ? std::vector<std::int32_t>{3, 0} : std::vector<std::int32_t>{0, 3}, {4}, 0,
                           nullptr, {}}};
        // The optional third operator reads the sum, tensor 4, and writes tensor 5: either a relu,
        // or an add that takes the convolution, tensor 3, a second time. No case sets both flags;
        // if one did, the relu would win.
        if (c.reluAfter || c.convReadTwice)
            spec.operators.push_back(c.reluAfter ? OperatorSpec{2, {4}, {5}, 0, nullptr, {}}
                                                 : OperatorSpec{1, {4, 3}, {5}, 0, nullptr, {}});
        spec.inputs = {0};
        // Without a third operator nothing writes tensor 5, and the sum itself is the output.
        spec.outputs = {c.reluAfter || c.convReadTwice ? 5 : 4};
        auto network = networkOf(model(spec));
        ASSERT_TRUE(network) << network.error().message;

        Tensor input({4, 5, 8});
        input.values = randomFloats(input.shape.size(), 33);
        std::copy(input.values.begin(), input.values.end(), (*network)->input().data);
        (*network)->run();

        Tensor conv(input.shape), sum(input.shape), expected(input.shape);
        conv2D(input.view(), PackedFilter::pack({weights.data(), 8, 1, 1, 8}), bias.data(), conv.view(),
               {1, 1, Padding::same}, c.convActivation == 3 ? Activation::relu6 : Activation::none);
        // The operands stay in this order even where the model swaps them, since addition gives
        // the same sum either way.
        add(conv.view(), input.view(), sum.view(), Activation::none);
        if (c.reluAfter)
            activate(sum.view(), expected.view(), Activation::relu);
        else if (c.convReadTwice)
            add(sum.view(), conv.view(), expected.view(), Activation::none);
        else
            expected = sum;
        const ConstTensorView output = (*network)->output();
        ASSERT_EQ(output.shape, expected.shape);
        for (std::size_t k = 0; k < expected.values.size(); ++k)
            ASSERT_NEAR(output.data[k], expected.values[k], 1e-5) << k;
    }
}

TEST(TfliteModel, RefusesModelsThatBreakARule)
{
    // Each change edits the description of a sound SmallModel before it is written, so the
    // positions in the lambdas are those of its constructor. The reason is a part of the message
    // and need not be the whole of it.
    struct Case {
        const char* name;
        std::function<void(ModelSpec&)> change;
        const char* reason;
    };
    // The numbers follow from SmallModel. The filter's 108 halves fill 216 bytes, while the shape
    // {4, 3, 3, 4} asks for 144 values, or 288 bytes. An empty shape counts as one value, which
    // needs 2 bytes where the bias has 8.
    const Case cases[] = {
        {"model version 2", [](ModelSpec& m) { m.version = 2; }, "model version 2 is not supported"},
        {"a buffer index past the list", [](ModelSpec& m) { m.tensors[1].buffer = 99; }, "names buffer 99 of 6"},
        {"data too short for the shape", [](ModelSpec& m) { m.tensors[1].shape = {4, 3, 3, 4}; }, "holds 216 bytes for 144 values"},
        {"data for an empty shape", [](ModelSpec& m) { m.tensors[2].shape = {}; }, "holds 8 bytes for 1 values"},
        {"a tensor index past the list", [](ModelSpec& m) { m.operators[2].inputs[0] = 50; }, "tensor index 50 is out of range"},
        {"a negative tensor index", [](ModelSpec& m) { m.operators[3].outputs[0] = -2; }, "tensor index -2 is out of range"},
        {"an output index past the list", [](ModelSpec& m) { m.outputs = {16}; }, "tensor index 16 is out of range"},
        {"an operator code past the list", [](ModelSpec& m) { m.operators[3].opcode = 40; }, "operator code 40 of 9"},
        {"an operator we do not run", [](ModelSpec& m) { m.codes[2].builtin = 9; }, "operator 9 is not supported"},
        {"an unknown custom operator", [](ModelSpec& m) { m.codes[7].custom = "Other"; }, "custom operator \"Other\" is not supported"},
        {"custom options too short", [](ModelSpec& m) { m.operators[8].customOptions.resize(8); }, "lacks its options"},
        {"transposed padding unknown", [](ModelSpec& m) { m.operators[8].customOptions = transposeOptions(0, 2, 2); }, "padding 0"},
        {"an int8 tensor", [](ModelSpec& m) { m.tensors[0].type = 9; }, "type 9, which is not supported"},
        {"a half-float tensor without data", [](ModelSpec& m) { m.tensors[5].type = 1; }, "of type 1 has no data"},
        {"five axes", [](ModelSpec& m) { m.tensors[0].shape = {1, 1, 8, 8, 3}; }, "has 5 axes"},
        {"a negative axis", [](ModelSpec& m) { m.tensors[5].shape = {1, -4, 4, 4}; }, "tensor axis -4 is out of range"},
        {"a tensor beyond any size", [](ModelSpec& m) { m.tensors[5].shape = {65536, 65536, 4, 4}; }, "is too large"},
        {"a convolution without options", [](ModelSpec& m) { m.operators[2].options = nullptr; }, "lacks its options"},
        {"options of another operator", [](ModelSpec& m) { m.operators[2].optionsType = kPoolOptions; }, "options of another operator"},
        {"stride 0", [](ModelSpec& m) { m.operators[2].options->i32(1, 0); }, "stride 0 is out of range"},
        {"a fused tanh", [](ModelSpec& m) { m.operators[2].options->i8(3, 4); }, "fused activation 4"},
        {"a dilated convolution", [](ModelSpec& m) { m.operators[2].options->i32(4, 2); }, "dilated"},
        {"padding code 2", [](ModelSpec& m) { m.operators[4].options->i8(0, 2); }, "padding 2"},
        {"a declared shape the operator does not make", [](ModelSpec& m) { m.tensors[5].shape = {1, 4, 4, 5}; },
         "\"conv\" is declared 4x4x5 where its operator makes 4x4x4"},
        {"a result read before it is written", [](ModelSpec& m) { std::swap(m.operators[2], m.operators[3]); },
         "\"conv\" is read before it is written"},
        {"a result written twice", [](ModelSpec& m) { m.operators[5].outputs = {6}; }, "\"swish\" is written twice"},
        {"a constant overwritten", [](ModelSpec& m) { m.operators[3].outputs = {11}; }, "\"segment/Kernel\" is written twice"},
        {"a filter that does not fit its input", [](ModelSpec& m) { m.operators[8].inputs[0] = 0; }, "does not fit its 8x8x3 input"},
        {"a bias of the wrong length", [](ModelSpec& m) { m.operators[2].inputs[2] = 12; }, "one value per output channel"},
        {"a filter that is not constant", [](ModelSpec& m) { m.operators[2].inputs[1] = 0; }, "is not a constant"},
        {"operands that do not broadcast", [](ModelSpec& m) { m.operators[5].inputs = {6, 0}; }, "4x4x4 and 8x8x3 do not broadcast"},
        {"a resize without a constant size", [](ModelSpec& m) { m.operators[7].inputs[1] = 7; }, "two positive integers"},
        {"a resize size of zero", [](ModelSpec& m) { m.buffers[3] = intBytes({0, 8}); }, "two positive integers"},
        {"an operator with one input too many", [](ModelSpec& m) { m.operators[3].inputs = {5, 5}; }, "wrong number of inputs"},
        {"an output that is a constant", [](ModelSpec& m) { m.outputs = {3}; }, "output is never computed"},
        {"two inputs", [](ModelSpec& m) { m.inputs = {0, 3}; }, "one input and one output"},
        {"more memory than allowed",
         [](ModelSpec& m) {
             m.buffers[3] = intBytes({4096, 4096});
             // The declared shape changes along with the size, or the model would be refused for
             // the mismatch instead. At 4096 x 4096 x 4 floats this one tensor takes 256 MiB.
             m.tensors[10].shape = {1, 4096, 4096, 4};
         },
         "more memory than allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case matters because options are held by shared pointer: a change
        // made through them would otherwise carry over into the next case.
        SmallModel small;
        c.change(small.spec);
        auto network = networkOf(model(small.spec));
        ASSERT_FALSE(network);
        // Checking the reason, not just the refusal, shows that the intended rule caught the model
        // and not some earlier one.
        EXPECT_NE(network.error().message.find(c.reason), std::string::npos) << network.error().message;
    }
}

TEST(TfliteModel, RefusesEveryTruncationAndDamagedStructure)
{
    const std::vector<std::uint8_t> whole = model(SmallModel().spec);
    ASSERT_TRUE(networkOf(whole));
    // Even the longest prefix lacks something needed. The writer puts the last buffer's data at
    // the very end, so dropping one byte already cuts into the transposed convolution's bias.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        auto network = networkOf(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
        ASSERT_FALSE(network) << "accepted the first " << length << " bytes";
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the prefix.
        ASSERT_EQ(network.error().message.rfind("damaged model: ", 0), 0u) << network.error().message;
    }

    // The first slot is at position 0, so its offset is also the root table's position in the
    // file. The field list cases below patch the bytes there.
    std::uint32_t root = 0;
    std::memcpy(&root, whole.data(), 4);
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = whole;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The identifier read as a little-endian number is 0x334c4654, and flipping 0x20 turns its
    // first letter into a small t. A table starts with a signed distance that is subtracted to
    // find its field list: the largest positive value leads far ahead of the file, and 0x80000000,
    // the most negative, far behind its end.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"not a model file", patched(4, 0x334c4654u ^ 0x20u), "no TFL3 identifier"},
        {"root beyond the end", patched(0, static_cast<std::uint32_t>(whole.size())), "outside the file"},
        {"root offset wrapping around", patched(0, 0xfffffff8u), "outside the file"},
        {"field list before the file", patched(root, 0x7fffffffu), "field list lies outside the file"},
        {"field list after the file", patched(root, 0x80000000u), "field list lies outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto network = networkOf(c.bytes);
        ASSERT_FALSE(network);
        EXPECT_NE(network.error().message.find(c.reason), std::string::npos) << network.error().message;
    }

    // Any one byte overwritten: the model is refused with a reason, or it is still a
    // network that runs. Neither reads outside the bytes.
    int refused = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // Zero, the largest positive signed byte and all bits set push offsets, counts and codes
        // to their extremes. Where the byte already has that value nothing changes and the model
        // is accepted.
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7f}, std::uint8_t{0xff}}) {
            std::vector<std::uint8_t> bytes = whole;
            bytes[at] = value;
            auto network = networkOf(bytes);
            // Damage to a weight or a name can leave a working model, so acceptance is no failure,
            // but such a network has to get through a run.
            if (network) {
                (*network)->run();
            } else {
                EXPECT_FALSE(network.error().message.empty());
                ++refused;
            }
        }
    }
    // Guards against a loop that passes without a single refusal.
    EXPECT_GT(refused, 0);
}

TEST(TfliteModel, HalfFloatsWiden)
{
    // The cases cover the borders of the format: 0x7bff is the largest finite half, 0x0400 the
    // smallest normal one and 0x0001 the smallest subnormal. In 0x3555 the exponent field is 13
    // and the fraction 341, so the value is (1 + 341/1024) / 4 = 0.333251953125.
    const struct {
        std::uint16_t half;
        float value;
    } cases[] = {
        {0x3c00, 1.0f},     {0xc000, -2.0f},     {0x7bff, 65504.0f},       {0x3555, 0.333251953125f},
        {0x0400, 0x1p-14f}, {0x0001, 0x1p-24f},  {0x0200, 0x1p-15f},       {0x83ff, -0x1.ff8p-15f},
        {0x0000, 0.0f},     {0x7c00, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfliteModel::halfToFloat(c.half), c.value) << std::hex << c.half;
    // Negative zero compares equal to 0.0f and NaN equal to nothing, so neither can go through the
    // table above.
    EXPECT_TRUE(std::signbit(TfliteModel::halfToFloat(0x8000)));
    EXPECT_TRUE(std::isnan(TfliteModel::halfToFloat(0x7e00)));
}

TEST(TfliteModel, ReadsTheSegmentationModel)
{
    auto bytes = TfliteModel::readFile(SelfieSegmentationModel::defaultFile(), SelfieSegmentationModel::kMaxFileBytes);
    ASSERT_TRUE(bytes) << bytes.error().message << " (scripts/install-deps fetches the model)";
    // Pins the exact file, since the operator counts below and the size limit at the end hold for
    // this one only.
    EXPECT_EQ(bytes->size(), 249024u);
    auto graph = TfliteModel::parse(*bytes);
    ASSERT_TRUE(graph) << graph.error().message;
    // Counted before the graph is moved into the network, and so as the reader delivers the
    // operations.
    std::map<OperatorKind, int> kinds;
    for (const GraphOperation& op : graph->operations)
        ++kinds[op.kind];
    // Comparing whole maps also catches a kind that isn't listed here. The 110 dequantize
    // operations are two for each of the 43 + 11 + 1 = 55 convolutions.
    const std::map<OperatorKind, int> expected{
        {OperatorKind::conv2D, 43},       {OperatorKind::depthwiseConv2D, 11}, {OperatorKind::transposeConv2DBias, 1},
        {OperatorKind::averagePool2D, 10}, {OperatorKind::add, 14},            {OperatorKind::multiply, 10},
        {OperatorKind::hardSwish, 11},    {OperatorKind::relu, 22},            {OperatorKind::logistic, 11},
        {OperatorKind::resizeBilinear, 3}, {OperatorKind::dequantize, 110},
    };
    EXPECT_EQ(kinds, expected);
    auto network = NeuralNetwork::create(std::move(*graph));
    ASSERT_TRUE(network) << network.error().message;
    EXPECT_EQ((*network)->input().shape, (TensorShape{256, 256, 3}));
    EXPECT_EQ((*network)->output().shape, (TensorShape{256, 256, 1}));

    // Over the limit the file is not read at all.
    auto capped = TfliteModel::readFile(SelfieSegmentationModel::defaultFile(), 249023);
    // The limit is one byte below the file's size, the closest value that must be refused.
    ASSERT_FALSE(capped);
    EXPECT_NE(capped.error().message.find("more than the 249023 a model may have"), std::string::npos);
}
