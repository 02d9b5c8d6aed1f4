/*
 * Checks a call's input against the catalogue entry of the same name and returns the first problem
 * it meets as a sentence. The entry's parameters come first, in catalogue order, each tested for
 * its type and then for its length; the extra numbers of the table below follow. A key that
 * neither source names passes unchecked.
 */
#include "Agent/ToolArguments.h"

#include "Agent/ScreenEditorTools.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Numbers the tools read beside the ones the catalogue announces.
struct UnannouncedNumber {
    std::string_view tool;
    std::string_view name;
};
constexpr std::array<UnannouncedNumber, 9> kUnannouncedNumbers{{
    {"set_background", "blurRadius"},
    {"set_color_grade", "vibrance"},
    {"set_color_grade", "temperature"},
    {"set_color_grade", "tint"},
    {"set_color_grade", "highlights"},
    {"set_color_grade", "shadows"},
    {"set_motion_blur", "cursorStrength"},
    {"set_motion_blur", "zoomStrength"},
    {"set_motion_blur", "panStrength"},
}};

std::string_view typeName(const Json& value)
{
    if (value.is_boolean())
        return "a Boolean";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a text";
    if (value.is_null())
        return "null";
    if (value.is_array())
        return "a list";
    return "an object";
}

bool hasType(const Json& value, std::string_view type)
{
    if (type == "string")
        return value.is_string();
    if (type == "number")
        return value.is_number();
    // The numbers 0 and 1 pass as Booleans, just as ToolInput::boolean reads them; 2 or 0.5 is
    // refused.
    if (type == "boolean")
        return value.is_boolean() || (value.is_number() && (value.get<double>() == 0 || value.get<double>() == 1));
    // A type name other than these three accepts every value.
    return true;
}

std::string_view expected(std::string_view type)
{
    if (type == "string")
        return "a text";
    if (type == "number")
        return "a number";
    return "a Boolean";
}

std::optional<std::size_t> textLimit(const std::string& toolName, std::string_view parameter)
{
    if (toolName == "create_project" && parameter == "name")
        return maxTitleCharacters;
    if (toolName == "add_text_overlay" && parameter == "text")
        return maxOverlayTextCharacters;
    return std::nullopt;
}

} // namespace

std::optional<std::string> argumentProblem(const std::string& toolName, const Json& input)
{
    const std::vector<ToolDefinition>& tools = ScreenEditorTools::all();
    const auto known = std::find_if(tools.begin(), tools.end(), [&](const ToolDefinition& t) { return t.name == toolName; });
    // An unknown name is left to the executor, which answers it with the list of tools. An input
    // that is not an object has no keys to check.
    if (known == tools.end() || !input.is_object())
        return std::nullopt;
    const auto wrongType = [](std::string_view name, std::string_view type, const Json& value) {
        return fmt::format("Invalid argument '{}': expected {}, got {}", name, expected(type), typeName(value));
    };
    for (const ToolDefinition::ToolParameter& parameter : known->parameters) {
        const auto value = input.find(parameter.name);
        if (value == input.end())
            continue;
        if (!hasType(*value, parameter.type))
            return wrongType(parameter.name, parameter.type, *value);
        const std::optional<std::size_t> limit = textLimit(toolName, parameter.name);
        // get_ref throws when the value is not a string, so the type test above must stay first,
        // and a parameter given a limit in textLimit must be declared "string" in the catalogue.
        if (limit && characterCount(value->get_ref<const std::string&>()) > *limit)
            return fmt::format("Argument '{}' is too long: {} characters, at most {}", parameter.name,
                               characterCount(value->get_ref<const std::string&>()), *limit);
    }
    for (const auto& [tool, name] : kUnannouncedNumbers) {
        if (tool != toolName)
            continue;
        const auto value = input.find(name);
        // Stricter than ToolInput::number, which would read true as 1: a Boolean is refused here.
        if (value != input.end() && !value->is_number())
            return wrongType(name, "number", *value);
    }
    return std::nullopt;
}
