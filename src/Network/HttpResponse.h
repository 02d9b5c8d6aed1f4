#pragma once

#include "Document/Codec/Json.h"

#include <optional>
#include <string>
#include <string_view>

// "OK", "No Content", "Bad Request", "Forbidden", "Not Found", "Request Timeout",
// "Length Required", "Content Too Large", "Internal Server Error", "Service Unavailable";
// "Unknown" for every other status.
std::string_view reasonPhrase(int status);

// The whole of one response: the head lines (status line, JSON content type, length, the
// cross-origin lines, "Connection: close"), the empty line and the body. The allowed
// origin is named only when the request came from a loopback page (`allowedOrigin` not
// empty), never as "*"; the allowed methods and headers are always listed. The body is
// `body` as compact JSON with sorted keys; it is empty when there is no body or when the
// body holds a number that JSON cannot write.
std::string httpResponse(int status, const std::optional<Json>& body, std::string_view allowedOrigin = {});

// The body of every error answer: {"error": message}.
Json errorBody(std::string_view message);
