#pragma once

#include <optional>
#include <string>
#include <vector>

// One editor tool as the language model is told about it.
struct ToolDefinition {
    struct ToolParameter {
        std::string name;         // key of the value in the call's input object
        std::string type;         // a JSON Schema type: "string", "number" or "boolean"
        std::string description;
        bool required = false;
        // Absent: any value of the type. Present: one of these, in this order.
        std::optional<std::vector<std::string>> enumValues;

        friend bool operator==(const ToolParameter&, const ToolParameter&) = default;
    };

    std::string name;  // lower-case words joined by underscores
    std::string description;
    std::vector<ToolParameter> parameters;

    friend bool operator==(const ToolDefinition&, const ToolDefinition&) = default;
};
