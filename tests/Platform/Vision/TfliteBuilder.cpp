/*
 * Turns a description of a model into the bytes of a TensorFlow Lite flatbuffer, in memory. A
 * ModelSpec becomes a tree of Table objects, and write() hands its root to a Writer, which lays
 * out each table and then, depth first, what that table refers to. References start as zero slots
 * and are patched once the target's position is known, so a target lies behind its slot. Numbers
 * are copied in the machine's own byte order, which has to be little-endian for the format.
 */
#include "TfliteBuilder.h"

#include <cstring>

namespace TfliteBuilder {
namespace {

// The type sets how many bytes are written, so Writer names T at its calls: 4 + 2 * fieldCount is
// an int and would need a cast to come out as two bytes.
template <class T>
std::vector<std::uint8_t> raw(T value)
{
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

class Writer {
public:
    std::vector<std::uint8_t> out;

    void align()
    {
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    void append(const std::vector<std::uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
    void patch(std::size_t slot, std::size_t target)
    {
        // An offset counts from its own slot, so slot 8 and target 40 store 32. A target ahead of
        // its slot would wrap to a huge unsigned value.
        const auto offset = static_cast<std::uint32_t>(target - slot);
        std::memcpy(out.data() + slot, &offset, 4);
    }

    // Field list first, then the table (each field in a 4-byte slot), then what it points to.
    std::size_t table(const Table& t)
    {
        align();
        // The field list runs to the highest index in use, gaps included. Fields 0 and 3 give
        // fieldCount 4, a list of 12 bytes, a table of 12 bytes and the entries 4, 0, 0, 8, where
        // 0 marks an absent field.
        const int fieldCount = t.fields.empty() ? 0 : t.fields.rbegin()->first + 1;
        const std::size_t vtable = out.size();
        append(raw<std::uint16_t>(static_cast<std::uint16_t>(4 + 2 * fieldCount)));
        append(raw<std::uint16_t>(static_cast<std::uint16_t>(4 + 4 * t.fields.size())));
        int slot = 0;
        for (int i = 0; i < fieldCount; ++i)
            append(raw<std::uint16_t>(t.fields.count(i) ? static_cast<std::uint16_t>(4 + 4 * slot++) : 0));
        // An odd fieldCount ends the list off a 4-byte boundary (3 fields take 10 bytes), so the
        // table's position is taken after the padding.
        align();
        const std::size_t at = out.size();
        append(raw<std::int32_t>(static_cast<std::int32_t>(at - vtable)));
        // Slots are remembered as positions, not pointers, because out reallocates as it grows.
        std::vector<std::pair<std::size_t, const Field*>> references;
        for (const auto& [index, field] : t.fields) {
            if (field.table || field.isTableList || field.isScalarList) {
                references.emplace_back(out.size(), &field);
                append(raw<std::uint32_t>(0));
            } else {
                // A one-byte value still takes a whole slot, zeros behind it, as the 4 * slot
                // steps in the field list assume.
                std::vector<std::uint8_t> bytes = field.inlineBytes;
                bytes.resize(4, 0);
                append(bytes);
            }
        }
        for (const auto& [slotAt, field] : references) {
            if (field->table) {
                patch(slotAt, table(*field->table));
            } else if (field->isTableList) {
                align();
                patch(slotAt, out.size());
                append(raw<std::uint32_t>(static_cast<std::uint32_t>(field->tables.size())));
                // The slots stand together ahead of the child tables, and each offset counts from
                // its own slot at first + 4 * k, not from the start of the list.
                const std::size_t first = out.size();
                for (std::size_t k = 0; k < field->tables.size(); ++k)
                    append(raw<std::uint32_t>(0));
                for (std::size_t k = 0; k < field->tables.size(); ++k)
                    patch(first + 4 * k, table(*field->tables[k]));
            } else {
                align();
                patch(slotAt, out.size());
                append(raw<std::uint32_t>(field->listCount));
                append(field->listBytes);
            }
        }
        return at;
    }
};

Field inlineField(std::vector<std::uint8_t> bytes)
{
    Field f;
    f.inlineBytes = std::move(bytes);
    return f;
}

} // namespace

Table& Table::i8(int index, std::int8_t value) { fields[index] = inlineField(raw(value)); return *this; }
Table& Table::u8(int index, std::uint8_t value) { fields[index] = inlineField(raw(value)); return *this; }
Table& Table::i32(int index, std::int32_t value) { fields[index] = inlineField(raw(value)); return *this; }
Table& Table::u32(int index, std::uint32_t value) { fields[index] = inlineField(raw(value)); return *this; }

// A null table would be written as an inline zero, so model() leaves the field out instead.
Table& Table::child(int index, std::shared_ptr<Table> table)
{
    Field f;
    f.table = std::move(table);
    fields[index] = std::move(f);
    return *this;
}

Table& Table::children(int index, std::vector<std::shared_ptr<Table>> tables)
{
    Field f;
    f.tables = std::move(tables);
    // The flag, not the vector's size, marks the list, so an empty one is still written with a
    // count of 0.
    f.isTableList = true;
    fields[index] = std::move(f);
    return *this;
}

Table& Table::integers(int index, const std::vector<std::int32_t>& values)
{
    Field f;
    f.listBytes = intBytes(values);
    // The count is of elements, not bytes: {8, 8} stores 2 ahead of 8 bytes.
    f.listCount = static_cast<std::uint32_t>(values.size());
    f.isScalarList = true;
    fields[index] = std::move(f);
    return *this;
}

Table& Table::bytes(int index, const std::vector<std::uint8_t>& values)
{
    Field f;
    f.listBytes = values;
    f.listCount = static_cast<std::uint32_t>(values.size());
    f.isScalarList = true;
    fields[index] = std::move(f);
    return *this;
}

Table& Table::text(int index, const std::string& value)
{
    return bytes(index, std::vector<std::uint8_t>(value.begin(), value.end()));
}

std::shared_ptr<Table> table()
{
    return std::make_shared<Table>();
}

std::vector<std::uint8_t> write(const Table& root)
{
    Writer writer;
    writer.append(raw<std::uint32_t>(0));
    writer.append({'T', 'F', 'L', '3'});
    writer.patch(0, writer.table(root));
    return writer.out;
}

std::vector<std::uint8_t> model(const ModelSpec& spec)
{
    std::vector<std::shared_ptr<Table>> codes;
    for (const CodeSpec& code : spec.codes) {
        auto t = table();
        // Field 0 is a single byte and stops at 127, while field 3 holds the full code: 117 is
        // written to both, 200 as 127 and 200.
        t->i8(0, static_cast<std::int8_t>(code.builtin < 127 ? code.builtin : 127)).i32(3, code.builtin);
        if (!code.custom.empty())
            t->text(1, code.custom);
        codes.push_back(t);
    }
    std::vector<std::shared_ptr<Table>> tensors;
    for (const TensorSpec& tensor : spec.tensors) {
        auto t = table();
        t->integers(0, tensor.shape).i8(1, tensor.type).u32(2, tensor.buffer).text(3, tensor.name);
        tensors.push_back(t);
    }
    std::vector<std::shared_ptr<Table>> operators;
    for (const OperatorSpec& op : spec.operators) {
        auto t = table();
        t->u32(0, op.opcode).integers(1, op.inputs).integers(2, op.outputs);
        if (op.options)
            t->u8(3, op.optionsType).child(4, op.options);
        if (!op.customOptions.empty())
            t->bytes(5, op.customOptions);
        operators.push_back(t);
    }
    auto subgraph = table();
    subgraph->children(0, tensors).integers(1, spec.inputs).integers(2, spec.outputs).children(3, operators);
    std::vector<std::shared_ptr<Table>> buffers;
    for (const std::vector<std::uint8_t>& data : spec.buffers) {
        auto t = table();
        // An empty buffer still gets its table, because tensors name buffers by position.
        if (!data.empty())
            t->bytes(0, data);
        buffers.push_back(t);
    }
    Table root;
    root.u32(0, spec.version).children(1, codes).children(2, {subgraph}).children(4, buffers);
    return write(root);
}

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<std::uint8_t> halfBytes(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<std::uint8_t> intBytes(const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace TfliteBuilder
