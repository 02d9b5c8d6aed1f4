/*
 * Turns failures into the sentences a user reads. An LLMError chooses its text by kind, and an API
 * error first has its body searched for the provider's own sentence, which is then cut to length.
 * An LLMFailureText already carries its sentence and is passed through, and connectionRefused
 * builds one of those from the provider, address and port.
 */
#include "Agent/LLMError.h"

#include "Agent/Conversation.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

// Counted after the provider's sentence has been taken out of the JSON, so the wrapping uses up
// none of it.
constexpr std::size_t kShownBodyCharacters = 300;

// The provider's sentence in an error body, when there is one.
std::string providerMessage(const std::string& body)
{
    // The false turns parse exceptions off: an HTML page or an empty body gives a discarded value,
    // which is not an object, and so comes back unchanged.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object())
        return body;
    const auto error = json.find("error");
    if (error == json.end())
        return body;
    // {"error": "model not found"} gives: model not found. An empty string falls through to the
    // whole body, so the user still sees something.
    if (error->is_string() && !error->get_ref<const std::string&>().empty())
        return error->get<std::string>();
    if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string() && !message->get_ref<const std::string&>().empty())
            return message->get<std::string>();
    }
    return body;
}

} // namespace

std::string LLMError::description() const
{
    switch (kind) {
    case Kind::apiError:
        return "API error " + std::to_string(status) + ": " + leadingCharacters(providerMessage(body), kShownBodyCharacters);
    case Kind::parseError: return "Failed to parse LLM response: " + message;
    case Kind::invalidResponse: return "Invalid response from LLM";
    case Kind::noAPIKey: return "No API key configured. Set one in AI Settings (the gear at the top of the AI Editor).";
    case Kind::stopped: return "Stopped";
    }
    // Reached only if kind holds a value outside the enumeration. The switch has no default, which
    // lets the compiler point out a new kind without a text.
    return "Invalid response from LLM";
}

std::string description(const LLMFailure& failure)
{
    if (const auto* error = std::get_if<LLMError>(&failure))
        return error->description();
    return std::get<LLMFailureText>(failure).text;
}

bool isStopped(const LLMFailure& failure)
{
    const auto* error = std::get_if<LLMError>(&failure);
    return error && error->kind == LLMError::Kind::stopped;
}

LLMFailureText connectionRefused(LLMProvider provider, const std::string& origin, int port)
{
    switch (provider) {
    case LLMProvider::ollama:
        return {fmt::format("Could not connect to {} (connection refused). Check that Ollama is running on port {}.",
                            origin, port)};
    case LLMProvider::lmStudio:
        return {fmt::format("Could not connect to {} (connection refused). Check that LM Studio's server is started "
                            "on port {}.",
                            origin, port)};
    case LLMProvider::custom:
        return {fmt::format("Could not connect to {} (connection refused). Check that your server is running on port "
                            "{} and that the endpoint in the AI settings is right.",
                            origin, port)};
    // The hosted providers have no local server to start, so they leave the switch for the general
    // text, which does not use port.
    case LLMProvider::anthropic:
    case LLMProvider::openai: break;
    }
    return {fmt::format("Could not connect to {} (connection refused). Check the network connection and the "
                        "endpoint in the AI settings.",
                        origin)};
}
