#pragma once

#include "Agent/LLMProvider.h"

#include <string>
#include <variant>

// The language-model client's own errors, with the texts the chat shows after "Error: ".
struct LLMError {
    enum class Kind { apiError, parseError, invalidResponse, noAPIKey, stopped };

    Kind kind = Kind::invalidResponse;
    int status = 0;       // apiError: the HTTP status
    std::string body;     // apiError: the reply's body, whole
    std::string message;  // parseError: what was wrong with the reply

    static LLMError apiError(int status, std::string body) { return {Kind::apiError, status, std::move(body), {}}; }
    static LLMError parseError(std::string message) { return {Kind::parseError, 0, {}, std::move(message)}; }
    static LLMError invalidResponse() { return {Kind::invalidResponse, 0, {}, {}}; }
    static LLMError noAPIKey() { return {Kind::noAPIKey, 0, {}, {}}; }
    // The user stopped the turn (LLMClient::stop()).
    static LLMError stopped() { return {Kind::stopped, 0, {}, {}}; }

    // apiError shows the provider's own message when the body carries one in any of the
    // three shapes ({"error": {"message": …}} of Anthropic and chat completions, {"error": …}
    // of Ollama), else the body; at most its first 300 user-perceived characters.
    std::string description() const;

    friend bool operator==(const LLMError&, const LLMError&) = default;
};

// A failure underneath the client: the network (no connection, time-out, certificate),
// a reply that is not JSON, or an endpoint refused before anything was sent. The text is
// readable as it stands and never holds the key, a header or a request body.
struct LLMFailureText {
    std::string text;
    friend bool operator==(const LLMFailureText&, const LLMFailureText&) = default;
};

// Why a turn produced no response.
using LLMFailure = std::variant<LLMError, LLMFailureText>;

std::string description(const LLMFailure& failure);

// What to say when nothing listens at `origin` (scheme, host and port): the address tried
// and what to check there.
LLMFailureText connectionRefused(LLMProvider provider, const std::string& origin, int port);
bool isStopped(const LLMFailure& failure);
