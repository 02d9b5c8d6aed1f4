#pragma once

#include <string>
#include <variant>

// The language-model client's own errors, with the texts the chat shows after "Error: ".
struct LLMError {
    enum class Kind { apiError, parseError, invalidResponse, noAPIKey };

    Kind kind = Kind::invalidResponse;
    int status = 0;       // apiError: the HTTP status
    std::string body;     // apiError: the reply's body, whole
    std::string message;  // parseError: what was wrong with the reply

    static LLMError apiError(int status, std::string body) { return {Kind::apiError, status, std::move(body), {}}; }
    static LLMError parseError(std::string message) { return {Kind::parseError, 0, {}, std::move(message)}; }
    static LLMError invalidResponse() { return {Kind::invalidResponse, 0, {}, {}}; }
    static LLMError noAPIKey() { return {Kind::noAPIKey, 0, {}, {}}; }

    // apiError shows at most the first 300 user-perceived characters of the body.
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
