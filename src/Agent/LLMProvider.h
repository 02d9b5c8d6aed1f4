#pragma once

#include "Math/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The language-model providers the agent can talk to, in the order they are listed.
enum class LLMProvider { anthropic, openai, ollama, lmStudio, custom };

template <>
struct RawValueNames<LLMProvider> {
    static constexpr std::array<std::string_view, 5> names{"anthropic", "openai", "ollama", "lmStudio", "custom"};
    static constexpr std::string_view typeName = "LLMProvider";
};

// "Claude (Anthropic)", "OpenAI", "Ollama (Local)", "LM Studio (Local)", "Custom Endpoint".
std::string_view displayName(LLMProvider provider);
// The first of models(provider).
std::string_view defaultModel(LLMProvider provider);
// The model identifiers offered for the provider, in order.
const std::vector<std::string>& models(LLMProvider provider);
// Scheme, host and port of the provider's server, without a path or a trailing slash:
// the hosted providers' HTTPS origins, the local servers' ports on localhost.
std::string_view defaultEndpoint(LLMProvider provider);
// Whether a request needs an API key (hosted providers); the local servers take one
// only when it is given.
bool requiresAPIKey(LLMProvider provider);
