#pragma once

#include "Document/Codec/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A tool call's input object, each key read with the type its parameter needs. A key that
// is missing, or whose value cannot be read so, is absent and the parameter's default
// applies; it is never an error here (the executor refuses values of the wrong type before
// a tool reads them, ToolArguments.h). Keys nobody reads are ignored.
class ToolInput {
public:
    explicit ToolInput(const Json& input) : input_(input) {}

    // Number of keys; 0 when the input is not an object.
    std::size_t keyCount() const;
    // The raw value, for echoing what the model sent.
    const Json* value(std::string_view key) const;

    // Only a JSON string; a number is never read as text.
    std::optional<std::string> text(std::string_view key) const;
    // A JSON number; true and false read as 1 and 0. A number sent as a string is absent.
    std::optional<double> number(std::string_view key) const;
    // A JSON number whose value is whole and within the 32-bit range (640, 640.0; not
    // 640.5, true or 1e12), so that no conversion can overflow.
    std::optional<std::int64_t> wholeNumber(std::string_view key) const;
    // A JSON Boolean, or the numbers 0 and 1.
    std::optional<bool> boolean(std::string_view key) const;

private:
    const Json& input_;
};
