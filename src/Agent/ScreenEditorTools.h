#pragma once

#include "Agent/ToolDefinition.h"
#include "Document/Codec/Json.h"

#include <vector>

// The fixed catalogue of editor tools offered to the language model, and its two wire
// shapes. Constant data: independent of the project, the provider and the conversation.
namespace ScreenEditorTools {

// The fifteen tools, "create_project" first and "export" last; built once, on first use.
const std::vector<ToolDefinition>& all();

// One object per tool, in catalogue order:
// {"name", "description", "input_schema": schema} for the Anthropic messages API,
// {"type": "function", "function": {"name", "description", "parameters": schema}} for
// OpenAI-style chat completions. The schema is {"type": "object", "properties": {...},
// "required": [...]}, "required" always present.
std::vector<Json> anthropicFormat();
std::vector<Json> openAIFormat();

} // namespace ScreenEditorTools
