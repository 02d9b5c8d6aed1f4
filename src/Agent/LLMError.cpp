#include "Agent/LLMError.h"

#include "Agent/Conversation.h"

namespace {

constexpr std::size_t kShownBodyCharacters = 300;

} // namespace

std::string LLMError::description() const
{
    switch (kind) {
    case Kind::apiError:
        return "API error " + std::to_string(status) + ": " + leadingCharacters(body, kShownBodyCharacters);
    case Kind::parseError: return "Failed to parse LLM response: " + message;
    case Kind::invalidResponse: return "Invalid response from LLM";
    case Kind::noAPIKey: return "No API key configured. Set one in Preferences > AI.";
    }
    return "Invalid response from LLM";
}

std::string description(const LLMFailure& failure)
{
    if (const auto* error = std::get_if<LLMError>(&failure))
        return error->description();
    return std::get<LLMFailureText>(failure).text;
}
