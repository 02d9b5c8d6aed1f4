/*
 * Reads the values of a tool call's input by key. The typed readers go through value, which gives
 * null for a missing key and for an input that is not an object, so each of them has only the JSON
 * type left to test.
 */
#include "Agent/ToolInput.h"

#include "Support/JsonKeys.h"

// size() alone would count the elements of a list, and give 1 for a plain number.
std::size_t ToolInput::keyCount() const { return input_.is_object() ? input_.size() : 0; }

const Json* ToolInput::value(std::string_view key) const
{
    if (!input_.is_object())
        return nullptr;
    const auto found = input_.find(key);
    return found == input_.end() ? nullptr : &*found;
}

std::optional<std::string> ToolInput::text(std::string_view key) const
{
    const Json* found = value(key);
    if (!found || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<double> ToolInput::number(std::string_view key) const
{
    const Json* found = value(key);
    if (!found)
        return std::nullopt;
    // A JSON Boolean is not a number to the library, so it needs its own branch before the test
    // below.
    if (found->is_boolean())
        return found->get<bool>() ? 1.0 : 0.0;
    if (!found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::optional<std::int64_t> ToolInput::wholeNumber(std::string_view key) const
{
    const Json* found = value(key);
    return found ? wholeNumberValue(*found) : std::nullopt;
}

std::optional<bool> ToolInput::boolean(std::string_view key) const
{
    const Json* found = value(key);
    if (!found)
        return std::nullopt;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_number()) {
        const double number = found->get<double>();
        // Other numbers, such as 2 or 0.5, count as absent.
        if (number == 0 || number == 1)
            return number == 1;
    }
    return std::nullopt;
}
