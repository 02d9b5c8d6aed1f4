#pragma once

#include "Document/Codec/Json.h"

#include <optional>
#include <string>
#include <string_view>

// "OK", "No Content", "Bad Request", "Forbidden", "Not Found", "Content Too Large",
// "Internal Server Error", "Service Unavailable"; "Unknown" for every other status.
std::string_view reasonPhrase(int status);

// The whole of one response: the seven head lines (status line, JSON content type,
// length, the three cross-origin lines, "Connection: close"), the empty line and the
// body. The body is `body` as compact JSON with sorted keys; it is empty when there is
// no body or when the body holds a number that JSON cannot write.
std::string httpResponse(int status, const std::optional<Json>& body);

// The body of every error answer: {"error": message}.
Json errorBody(std::string_view message);
