/*
 * Reads a TFLite model file and turns its flatbuffer into a NeuralGraph, accepting only the
 * operators, tensor types and options listed here. readFile fetches the bytes under a size cap;
 * parse hands them to readGraph, which walks from the root table to the first subgraph, its
 * tensors and its operators. Positions in the file are followed through Flatbuffer, which checks
 * bounds, and Table, which looks fields up by number. A broken rule at any depth throws Damaged,
 * which parse turns into an error result, so the readers in between need no error paths of their
 * own.
 */
#include "Platform/Vision/TfliteModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

namespace TfliteModel {
namespace {

// Thrown by the readers below on the first broken rule; never leaves this file.
struct Damaged {
    // Completes the sentence "damaged model: ..." that parse builds, so it starts in lower case
    // and has no full stop.
    std::string reason;
};

// Being noreturn, it can end a switch's default branch or a failed check in a function that
// returns a value, with no dummy return after it.
[[noreturn]] void refuse(std::string reason)
{
    throw Damaged{std::move(reason)};
}

// Bounds-checked reads of a flatbuffer. Positions are byte offsets into the file.
class Flatbuffer {
public:
    // Keeps a view, not a copy: the bytes must outlive this object and the tables made from it.
    explicit Flatbuffer(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }

    template <class T>
    T scalar(std::size_t at) const
    {
        need(at, sizeof(T));
        T value;
        // Copied rather than read through a cast pointer, because a position taken from the file
        // need not be aligned for T.
        std::memcpy(&value, bytes_.data() + at, sizeof(T));
        return value;
    }

    // The position an unsigned offset stored at `at` points to.
    std::size_t follow(std::size_t at) const
    {
        // The stored offset counts from its own position, not from the start of the file: a 12
        // stored at 40 leads to 52.
        const std::size_t target = at + scalar<std::uint32_t>(at);
        // Only proves that the target's first byte exists; whoever reads there checks the full
        // length.
        need(target, 1);
        return target;
    }

    void need(std::size_t at, std::size_t length) const
    {
        // Written as a subtraction so that a huge length cannot wrap the sum round to a small
        // number. In a file of 100 bytes, 8 bytes at 96 are refused because only 4 remain; a
        // length of zero at 100 passes.
        if (at > bytes_.size() || length > bytes_.size() - at)
            refuse(fmt::format("an offset points outside the file ({} + {} of {} bytes)", at, length, bytes_.size()));
    }

    std::span<const std::uint8_t> bytes(std::size_t at, std::size_t length) const
    {
        need(at, length);
        return bytes_.subspan(at, length);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// A vector: its element count and where the first element lies.
struct Vector {
    std::size_t start = 0;
    std::size_t count = 0;
};

// A flatbuffer table seen through its field list (vtable), which gives each field's place by
// number. The constructor checks both the list and the table's inline part against the file, so
// that later lookups only compare with the two sizes kept here. It holds a pointer to the
// Flatbuffer, which must therefore outlive it; copies are cheap.
class Table {
public:
    Table(const Flatbuffer& file, std::size_t at) : file_(&file), at_(at)
    {
        const auto back = static_cast<std::int64_t>(file.scalar<std::int32_t>(at));
        // The table starts with a signed distance back to its field list, so the list may lie on
        // either side: at 100, a distance of 20 leads to 80 and one of -12 to 112. Worked out in
        // 64 signed bits so that a result below zero shows as such.
        const std::int64_t vtable = static_cast<std::int64_t>(at) - back;
        if (vtable < 0 || static_cast<std::uint64_t>(vtable) > file.size())
            refuse("a table's field list lies outside the file");
        vtable_ = static_cast<std::size_t>(vtable);
        vtableSize_ = file.scalar<std::uint16_t>(vtable_);
        inlineSize_ = file.scalar<std::uint16_t>(vtable_ + 2);
        // The list opens with two 16-bit sizes, its own and the table's, which makes 4 the least
        // length; the entries after them are 16 bits each, so the length must be even.
        if (vtableSize_ < 4 || vtableSize_ % 2 != 0)
            refuse("a table's field list is malformed");
        file.need(vtable_, vtableSize_);
        file.need(at_, inlineSize_);
    }

    // Where field `index` lies, or nothing when it is absent.
    std::optional<std::size_t> field(int index, std::size_t width) const
    {
        // Entries follow the two sizes, two bytes apart: field 3 has its entry at byte 10 and
        // needs a list of at least 12 bytes.
        const std::size_t slot = 4 + 2 * static_cast<std::size_t>(index);
        // A list that ends before the entry belongs to a file that does not know the field, which
        // counts as absent rather than damaged.
        if (slot + 2 > vtableSize_)
            return std::nullopt;
        const std::uint16_t offset = file_->scalar<std::uint16_t>(vtable_ + slot);
        // Zero marks a field left at its default, so scalar answers with the caller's fallback.
        if (offset == 0)
            return std::nullopt;
        // The table's first four bytes hold the distance to its field list, so no field can start
        // there; the end is held to the inline size checked in the constructor.
        if (offset < 4 || offset + width > inlineSize_)
            refuse("a table field lies outside its table");
        return at_ + offset;
    }

    // The fallback has to be the format's default for the field, or a value for which the caller
    // refuses the file, since an absent field is not reported.
    template <class T>
    T scalar(int index, T fallback) const
    {
        const auto at = field(index, sizeof(T));
        return at ? file_->scalar<T>(*at) : fallback;
    }

    // The inline field holds only an offset; the table it leads to is checked in full by its own
    // constructor.
    std::optional<Table> table(int index) const
    {
        const auto at = field(index, 4);
        if (!at)
            return std::nullopt;
        return Table(*file_, file_->follow(*at));
    }

    // A vector of elementSize-byte elements; empty when absent.
    Vector vector(int index, std::size_t elementSize) const
    {
        const auto at = field(index, 4);
        if (!at)
            return {};
        const std::size_t start = file_->follow(*at);
        const std::size_t count = file_->scalar<std::uint32_t>(start);
        // Dividing the room left avoids multiplying a count taken from the file, which could
        // overflow. With 100 bytes, a start of 60 and 4-byte elements, at most 9 fit after the
        // count. Reading the count has already shown that start + 4 lies within the file, so the
        // subtraction cannot go below zero.
        if (count > (file_->size() - start - 4) / elementSize)
            refuse("a list is longer than the file");
        // Skips the 32-bit count, so start is the first element itself.
        return {start + 4, count};
    }

    std::vector<std::int32_t> integers(int index) const
    {
        const Vector v = vector(index, 4);
        // Allocated only after vector has held the count to the file's size, so a false count
        // cannot ask for more memory than the file could fill.
        std::vector<std::int32_t> values(v.count);
        for (std::size_t i = 0; i < v.count; ++i)
            values[i] = file_->scalar<std::int32_t>(v.start + 4 * i);
        return values;
    }

    // Goes by the stored count, not by a terminating zero. An absent field gives a zero count at
    // position zero, which passes the bounds check and yields an empty string.
    std::string text(int index) const
    {
        const Vector v = vector(index, 1);
        const auto chars = file_->bytes(v.start, v.count);
        return std::string(chars.begin(), chars.end());
    }

    std::vector<Table> tables(int index) const
    {
        const Vector v = vector(index, 4);
        std::vector<Table> list;
        list.reserve(v.count);
        // Elements are offsets, each counted from its own slot, so the slot's position goes to
        // follow rather than the vector's start.
        for (std::size_t i = 0; i < v.count; ++i)
            list.emplace_back(*file_, file_->follow(v.start + 4 * i));
        return list;
    }

private:
    const Flatbuffer* file_;
    std::size_t at_;
    std::size_t vtable_ = 0;
    // Bytes in the field list, its two leading sizes included; entries past it are absent fields.
    std::uint16_t vtableSize_ = 0;
    // Bytes in the table's inline part, counted from at_; a present field must end within it.
    std::uint16_t inlineSize_ = 0;
};

// Field numbers of the tables read, in the order the format declares them.
namespace ModelField { enum { version = 0, operatorCodes = 1, subgraphs = 2, buffers = 4 }; }
namespace CodeField { enum { deprecatedBuiltin = 0, custom = 1, builtin = 3 }; }
namespace SubgraphField { enum { tensors = 0, inputs = 1, outputs = 2, operators = 3 }; }
namespace TensorField { enum { shape = 0, type = 1, buffer = 2, name = 3, sparsity = 6 }; }
namespace OperatorField { enum { opcode = 0, inputs = 1, outputs = 2, optionsType = 3, options = 4, customOptions = 5 }; }
namespace BufferField { enum { data = 0, offset = 1 }; }

// The element types readTensor accepts. Constants of the first two end up as float values, the
// half floats widened; int32 constants are kept as integers.
enum TensorType : std::int8_t { float32 = 0, float16 = 1, int32 = 2 };

// Builtin operator codes and the option tables that go with them.
enum Builtin : std::int32_t {
    builtinAdd = 0,
    builtinAveragePool = 1,
    builtinConv = 3,
    builtinDepthwiseConv = 4,
    builtinDequantize = 6,
    builtinLogistic = 14,
    builtinMul = 18,
    builtinRelu = 19,
    builtinResizeBilinear = 23,
    builtinCustom = 32,
    builtinHardSwish = 117,
};
// Says which kind of options table an operator carries. Field numbers mean different things in
// different kinds, so optionsOf checks this before a field is read.
enum OptionsType : std::uint8_t {
    convOptions = 1,
    depthwiseOptions = 2,
    poolOptions = 5,
    addOptions = 11,
    resizeBilinearOptions = 15,
    mulOptions = 21,
};
// Compared exactly with the operator code's custom name; another name is refused.
constexpr std::string_view kTransposeConvBias = "Convolution2DTransposeBias";

constexpr std::size_t kMaxTensors = 100000;
constexpr std::size_t kMaxAxes = 4;
// Also bounds strides, pool sizes and the depth multiplier, which go through positive too.
constexpr int kMaxAxisLength = 1 << 16;
// Per tensor, about 67 million values; as floats that is 256 MiB.
constexpr std::size_t kMaxValues = std::size_t{1} << 26;

// Takes codes 0, 1 and 3; another code, such as 2, is refused, since ignoring an activation would
// change the network's results unnoticed.
NeuralOps::Activation activationOf(std::int8_t code)
{
    switch (code) {
    case 0: return NeuralOps::Activation::none;
    case 1: return NeuralOps::Activation::relu;
    case 3: return NeuralOps::Activation::relu6;
    default: refuse(fmt::format("fused activation {} is not supported", code));
    }
}

// These codes count from 0 (same) and 1 (valid); the custom transposed convolution counts from 1
// and so is decoded apart in readOperator.
NeuralOps::Padding paddingOf(std::int8_t code)
{
    switch (code) {
    case 0: return NeuralOps::Padding::same;
    case 1: return NeuralOps::Padding::valid;
    default: refuse(fmt::format("padding {} is not supported", code));
    }
}

// Lets through 1 to 65536. Callers that pass 0 as the fallback for an absent field rely on this to
// refuse it, and "what" names the value in the message.
int positive(std::int32_t value, const char* what)
{
    if (value < 1 || value > kMaxAxisLength)
        refuse(fmt::format("{} {} is out of range", what, value));
    return value;
}

// The options table of an operator, which must be of the expected kind when present.
std::optional<Table> optionsOf(const Table& op, OptionsType expected)
{
    std::optional<Table> options = op.table(OperatorField::options);
    // The kind is only compared when a table is there; an operator without options gives nothing,
    // and the caller decides whether that is allowed.
    if (options && op.scalar<std::uint8_t>(OperatorField::optionsType, 0) != expected)
        refuse("an operator carries options of another operator");
    return options;
}

Table requiredOptions(const Table& op, OptionsType expected)
{
    std::optional<Table> options = optionsOf(op, expected);
    if (!options)
        refuse("an operator lacks its options");
    return *options;
}

// Serves convolution, depthwise convolution and pooling alike, whose option tables share their
// first three fields: padding, stride x, stride y.
void readWindow(const Table& options, GraphOperation& operation)
{
    operation.window.padding = paddingOf(options.scalar<std::int8_t>(0, 0));
    // Strides have no usable default: an absent one reads as 0, which positive refuses.
    operation.window.strideX = positive(options.scalar<std::int32_t>(1, 0), "stride");
    operation.window.strideY = positive(options.scalar<std::int32_t>(2, 0), "stride");
}

// Absent factors count as 1, meaning no dilation. The field numbers are passed in because they
// differ between the two convolution tables.
void refuseDilation(const Table& options, int widthField, int heightField)
{
    if (options.scalar<std::int32_t>(widthField, 1) != 1 || options.scalar<std::int32_t>(heightField, 1) != 1)
        refuse("dilated convolutions are not supported");
}

// Fills the kind and options of one operator from its code and option tables.
void readOperator(const Flatbuffer& file, const Table& op, std::int32_t builtin, const std::string& custom,
                  GraphOperation& operation)
{
    switch (builtin) {
    case builtinConv: {
        const Table options = requiredOptions(op, convOptions);
        operation.kind = OperatorKind::conv2D;
        readWindow(options, operation);
        operation.activation = activationOf(options.scalar<std::int8_t>(3, 0));
        refuseDilation(options, 4, 5);
        return;
    }
    case builtinDepthwiseConv: {
        const Table options = requiredOptions(op, depthwiseOptions);
        operation.kind = OperatorKind::depthwiseConv2D;
        // Fields 0 to 2 match the plain convolution's; the depth multiplier in field 3 then moves
        // the activation to 4 and the dilation factors to 5 and 6.
        readWindow(options, operation);
        operation.depthMultiplier = positive(options.scalar<std::int32_t>(3, 1), "depth multiplier");
        operation.activation = activationOf(options.scalar<std::int8_t>(4, 0));
        refuseDilation(options, 5, 6);
        return;
    }
    case builtinAveragePool: {
        const Table options = requiredOptions(op, poolOptions);
        operation.kind = OperatorKind::averagePool2D;
        readWindow(options, operation);
        operation.filterWidth = positive(options.scalar<std::int32_t>(3, 0), "pool width");
        operation.filterHeight = positive(options.scalar<std::int32_t>(4, 0), "pool height");
        operation.activation = activationOf(options.scalar<std::int8_t>(5, 0));
        return;
    }
    case builtinAdd:
    case builtinMul: {
        const bool isAdd = builtin == builtinAdd;
        operation.kind = isAdd ? OperatorKind::add : OperatorKind::multiply;
        // Options may be missing here; the operation then keeps the activation it was created
        // with.
        if (const auto options = optionsOf(op, isAdd ? addOptions : mulOptions))
            operation.activation = activationOf(options->scalar<std::int8_t>(0, 0));
        return;
    }
    case builtinResizeBilinear:
        operation.kind = OperatorKind::resizeBilinear;
        if (const auto options = optionsOf(op, resizeBilinearOptions)) {
            operation.alignCorners = options->scalar<std::uint8_t>(2, 0) != 0;
            operation.halfPixelCenters = options->scalar<std::uint8_t>(3, 0) != 0;
        }
        // The two flags choose different mappings from output to input positions, so at most one
        // may be set.
        if (operation.alignCorners && operation.halfPixelCenters)
            refuse("a resize cannot both align corners and centre half pixels");
        return;
    case builtinHardSwish: operation.kind = OperatorKind::hardSwish; return;
    case builtinRelu: operation.kind = OperatorKind::relu; return;
    case builtinLogistic: operation.kind = OperatorKind::logistic; return;
    case builtinDequantize: operation.kind = OperatorKind::dequantize; return;
    case builtinCustom:
        if (custom == kTransposeConvBias) {
            // Its options are three 32-bit integers: padding (1 same, 2 valid), stride x, stride y.
            const Vector raw = op.vector(OperatorField::customOptions, 1);
            // Bytes past the first twelve are ignored. The length is checked here because reads at
            // raw.start are otherwise held only to the end of the file, not to the end of this
            // list.
            if (raw.count < 12)
                refuse("a transposed convolution lacks its options");
            const auto padding = file.scalar<std::int32_t>(raw.start);
            if (padding != 1 && padding != 2)
                refuse(fmt::format("padding {} is not supported", padding));
            operation.kind = OperatorKind::transposeConv2DBias;
            operation.window.padding = padding == 1 ? NeuralOps::Padding::same : NeuralOps::Padding::valid;
            operation.window.strideX = positive(file.scalar<std::int32_t>(raw.start + 4), "stride");
            operation.window.strideY = positive(file.scalar<std::int32_t>(raw.start + 8), "stride");
            return;
        }
        refuse(fmt::format("the custom operator \"{}\" is not supported", custom));
    default:
        refuse(fmt::format("operator {} is not supported", builtin));
    }
}

// Returns the indices in file order, as an operator's inputs are told apart by position. An
// omitted input stays in the list as -1 so that those after it keep their places; only operator
// inputs may have one.
std::vector<int> tensorIndices(const Table& table, int field, std::size_t tensorCount, bool allowOmitted)
{
    std::vector<int> indices;
    for (std::int32_t index : table.integers(field)) {
        if (allowOmitted && index == -1) {
            indices.push_back(-1);
            continue;
        }
        // The sign is tested first, because a negative index cast to std::size_t would turn into a
        // huge number.
        if (index < 0 || static_cast<std::size_t>(index) >= tensorCount)
            refuse(fmt::format("tensor index {} is out of range", index));
        indices.push_back(index);
    }
    return indices;
}

GraphTensor readTensor(const Flatbuffer& file, const Table& tensor, const std::vector<Table>& buffers)
{
    GraphTensor read;
    read.name = tensor.text(TensorField::name);
    read.shape = tensor.integers(TensorField::shape);
    if (read.shape.size() > kMaxAxes)
        refuse(fmt::format("tensor \"{}\" has {} axes", read.name, read.shape.size()));
    // Starts at one, so a tensor without axes holds a single value.
    std::size_t count = 1;
    for (int axis : read.shape) {
        // The limit is tested after each axis, which keeps the product from overflowing: at most
        // 2^26 before the step times 2^16 in it gives 2^42. Axes of zero or less are refused by
        // positive.
        count *= static_cast<std::size_t>(positive(axis, "tensor axis"));
        if (count > kMaxValues)
            refuse(fmt::format("tensor \"{}\" is too large", read.name));
    }
    // The field being present is enough to refuse: the values would not be stored one after
    // another as the code below reads them.
    if (tensor.field(TensorField::sparsity, 4))
        refuse(fmt::format("tensor \"{}\" is sparse", read.name));

    const auto type = tensor.scalar<std::int8_t>(TensorField::type, float32);
    const auto bufferIndex = tensor.scalar<std::uint32_t>(TensorField::buffer, 0);
    if (bufferIndex >= buffers.size())
        refuse(fmt::format("tensor \"{}\" names buffer {} of {}", read.name, bufferIndex, buffers.size()));
    const Table& buffer = buffers[bufferIndex];
    // Values above 1 place the data at an offset outside the flatbuffer's own tables; 0 and 1 pass
    // and leave the data field to decide.
    if (buffer.scalar<std::uint64_t>(BufferField::offset, 0) > 1)
        refuse(fmt::format("tensor \"{}\" keeps its data outside the flatbuffer", read.name));
    const Vector data = buffer.vector(BufferField::data, 1);
    if (type != float32 && type != float16 && type != int32)
        refuse(fmt::format("tensor \"{}\" has type {}, which is not supported", read.name, type));
    // No data means a tensor filled while the network runs, such as an input or an intermediate
    // result. Only float32 is accepted there, and isConstant is left unset.
    if (data.count == 0) {
        if (type != float32)
            refuse(fmt::format("tensor \"{}\" of type {} has no data", read.name, type));
        return read;
    }
    const std::size_t width = type == float16 ? 2 : 4;
    // Must match exactly, neither short nor long: a 2 × 3 tensor of float16 needs 12 bytes and one
    // of float32 needs 24. The loops below count on it.
    if (data.count != count * width)
        refuse(fmt::format("tensor \"{}\" holds {} bytes for {} values", read.name, data.count, count));
    read.isConstant = true;
    if (type == int32) {
        read.integers.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            read.integers[i] = file.scalar<std::int32_t>(data.start + 4 * i);
    } else {
        read.values.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            read.values[i] = type == float16 ? halfToFloat(file.scalar<std::uint16_t>(data.start + 2 * i))
                                             : file.scalar<float>(data.start + 4 * i);
    }
    return read;
}

NeuralGraph readGraph(std::span<const std::uint8_t> bytes)
{
    const Flatbuffer file(bytes);
    // Must come before the memcmp, which reads bytes 4 to 7 directly; the first four bytes are the
    // offset of the root table.
    file.need(0, 8);
    if (std::memcmp(bytes.data() + 4, "TFL3", 4) != 0)
        refuse("not a model file (no TFL3 identifier)");
    const Table model(file, file.follow(0));
    if (const auto version = model.scalar<std::uint32_t>(ModelField::version, 0); version != 3)
        refuse(fmt::format("model version {} is not supported", version));

    const std::vector<Table> codes = model.tables(ModelField::operatorCodes);
    const std::vector<Table> buffers = model.tables(ModelField::buffers);
    const std::vector<Table> subgraphs = model.tables(ModelField::subgraphs);
    if (subgraphs.empty())
        refuse("the model has no subgraph");
    // Only the first subgraph is read; others in the file are ignored.
    const Table& subgraph = subgraphs.front();

    NeuralGraph graph;
    const std::vector<Table> tensors = subgraph.tables(SubgraphField::tensors);
    if (tensors.size() > kMaxTensors)
        refuse("the model has too many tensors");
    // Kept in file order, one entry per table, so that a tensor index in the file is also the
    // index into graph.tensors.
    for (const Table& tensor : tensors)
        graph.tensors.push_back(readTensor(file, tensor, buffers));
    graph.inputs = tensorIndices(subgraph, SubgraphField::inputs, tensors.size(), false);
    graph.outputs = tensorIndices(subgraph, SubgraphField::outputs, tensors.size(), false);

    // Operations keep the file's order too.
    for (const Table& op : subgraph.tables(SubgraphField::operators)) {
        const auto codeIndex = op.scalar<std::uint32_t>(OperatorField::opcode, 0);
        if (codeIndex >= codes.size())
            refuse(fmt::format("operator code {} of {}", codeIndex, codes.size()));
        const Table& code = codes[codeIndex];
        // The code lies in an 8-bit field, a 32-bit one or both, and an absent field reads as 0,
        // so the larger is the real one: 3 in the old field with the new one absent gives 3, a
        // convolution.
        const std::int32_t builtin =
            std::max<std::int32_t>(code.scalar<std::int8_t>(CodeField::deprecatedBuiltin, 0),
                                   code.scalar<std::int32_t>(CodeField::builtin, 0));
        GraphOperation operation;
        readOperator(file, op, builtin, code.text(CodeField::custom), operation);
        // Only here may an index be -1, for an optional input such as a bias that the operator
        // goes without.
        operation.inputs = tensorIndices(op, OperatorField::inputs, tensors.size(), true);
        operation.outputs = tensorIndices(op, OperatorField::outputs, tensors.size(), false);
        graph.operations.push_back(std::move(operation));
    }
    return graph;
}

} // namespace

// The graph copies what it needs from the bytes, so they can be freed once this returns. Damage
// and failed allocation come back as errors.
Result<NeuralGraph, VisionError> parse(std::span<const std::uint8_t> bytes)
{
    try {
        return readGraph(bytes);
    } catch (const Damaged& damaged) {
        return fail(VisionError{"damaged model: " + damaged.reason});
    } catch (const std::bad_alloc&) {
        return fail(VisionError{"damaged model: too large to hold"});
    }
}

Result<std::vector<std::uint8_t>, VisionError> readFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return fail(VisionError{"cannot read it: " + error.message()});
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > maxBytes)
        return fail(VisionError{fmt::format("it is {} bytes, more than the {} a model may have", size, maxBytes)});
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that has shrunk since its size was taken gives a short read, which sets the stream's
    // fail state and is reported as an error.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return fail(VisionError{"cannot read it"});
    // The file may have grown since its size was taken; what is beyond it is not read.
    return bytes;
}

// Rebuilds a 16-bit float (1 sign, 5 exponent, 10 mantissa bits) as the 32-bit float of the same
// value; each half has an exact one, so nothing is rounded.
float halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    std::uint32_t mantissa = half & 0x3ffu;
    std::uint32_t bits = 0;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);  // infinity or NaN
    } else if (exponent != 0) {
        // 112 is the difference between the two exponent biases, 127 - 15, and 13 that between the
        // mantissa widths, 23 - 10. For 0x3c00 the exponent 15 becomes 127, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // A subnormal half is a normal float: shift the mantissa up to its leading one.
        int shift = 0;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            ++shift;
        }
        // The mask drops the leading one, which a normal float implies. The smallest half, 0x0001,
        // takes ten shifts and gets exponent 103, which is 2^-24.
        bits = sign | static_cast<std::uint32_t>(113 - shift) << 23 | ((mantissa & 0x3ffu) << 13);
    } else {
        // Zero keeps its sign, so 0x8000 becomes -0.0.
        bits = sign;
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace TfliteModel
