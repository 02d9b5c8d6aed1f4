/*
 * Keeps the fixed facts about the providers in one table and answers each lookup from the row
 * whose position equals the enumerator's value.
 */
#include "Agent/LLMProvider.h"

#include <cstddef>

namespace {

struct ProviderFacts {
    std::string_view displayName;
    std::vector<std::string> models;  // the first is the default
    std::string_view defaultEndpoint;
    bool requiresAPIKey;
};

const ProviderFacts& facts(LLMProvider provider)
{
    // Rows must stay in the order of LLMProvider: ollama has the value 2 and so reads the third
    // row. The index is not range-checked, so a new enumerator needs its own row. The table is
    // static, which keeps the returned views and references valid after the call.
    static const std::array<ProviderFacts, 5> table{{
        {"Claude (Anthropic)",
         {"claude-sonnet-4-20250514", "claude-opus-4-20250514", "claude-haiku-4-20250514"},
         "https://api.anthropic.com",
         true},
        {"OpenAI", {"gpt-4o", "gpt-4o-mini", "gpt-4-turbo"}, "https://api.openai.com", true},
        {"Ollama (Local)", {"qwen3:8b", "qwen3:4b", "llama3.1:8b", "mistral:7b"}, "http://localhost:11434", false},
        // LM Studio names the same local models with a hyphen where Ollama has a colon.
        {"LM Studio (Local)", {"qwen3-8b", "llama-3.1-8b"}, "http://localhost:1234", false},
        {"Custom Endpoint", {"qwen3:8b"}, "http://localhost:8000", false},
    }};
    return table[static_cast<std::size_t>(provider)];
}

} // namespace

std::string_view displayName(LLMProvider provider) { return facts(provider).displayName; }

// front() needs at least one model in every row.
std::string_view defaultModel(LLMProvider provider) { return facts(provider).models.front(); }

const std::vector<std::string>& models(LLMProvider provider) { return facts(provider).models; }

std::string_view defaultEndpoint(LLMProvider provider) { return facts(provider).defaultEndpoint; }

bool requiresAPIKey(LLMProvider provider) { return facts(provider).requiresAPIKey; }
