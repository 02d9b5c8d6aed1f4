#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Writes small model files for the reader's tests: a flatbuffer laid out front to back
// (every table before what it points to), with the fields the reader looks at.
namespace TfliteBuilder {

struct Table;

// One field of a table: inline bytes, or a reference to a table, a list of tables or a
// list of scalars (a string is a list of one-byte scalars).
struct Field {
    std::vector<std::uint8_t> inlineBytes;
    std::shared_ptr<Table> table;
    std::vector<std::shared_ptr<Table>> tables;
    bool isTableList = false;
    std::vector<std::uint8_t> listBytes;
    std::uint32_t listCount = 0;
    bool isScalarList = false;
};

struct Table {
    std::map<int, Field> fields;

    Table& i8(int index, std::int8_t value);
    Table& u8(int index, std::uint8_t value);
    Table& i32(int index, std::int32_t value);
    Table& u32(int index, std::uint32_t value);
    Table& child(int index, std::shared_ptr<Table> table);
    Table& children(int index, std::vector<std::shared_ptr<Table>> tables);
    Table& integers(int index, const std::vector<std::int32_t>& values);
    Table& bytes(int index, const std::vector<std::uint8_t>& values);
    Table& text(int index, const std::string& value);
};

std::shared_ptr<Table> table();

// The file: root offset, the "TFL3" identifier, then the root table.
std::vector<std::uint8_t> write(const Table& root);

// A model description, turned into the format's tables by model().
struct TensorSpec {
    std::vector<std::int32_t> shape;
    std::int8_t type = 0;  // 0 float32, 1 float16, 2 int32, 9 int8
    std::uint32_t buffer = 0;
    std::string name;
};
struct OperatorSpec {
    std::uint32_t opcode = 0;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> outputs;
    std::uint8_t optionsType = 0;
    std::shared_ptr<Table> options;
    std::vector<std::uint8_t> customOptions;
};
struct CodeSpec {
    std::int32_t builtin = 0;
    std::string custom;
};
struct ModelSpec {
    std::uint32_t version = 3;
    std::vector<CodeSpec> codes;
    std::vector<TensorSpec> tensors;
    std::vector<std::vector<std::uint8_t>> buffers{{}};  // buffer 0 is the empty one
    std::vector<OperatorSpec> operators;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> outputs;
};
std::vector<std::uint8_t> model(const ModelSpec& spec);

// Little-endian bytes of values, for buffers.
std::vector<std::uint8_t> floatBytes(const std::vector<float>& values);
std::vector<std::uint8_t> halfBytes(const std::vector<std::uint16_t>& values);
std::vector<std::uint8_t> intBytes(const std::vector<std::int32_t>& values);

} // namespace TfliteBuilder
