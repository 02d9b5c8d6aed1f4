#pragma once

#include "Network/Route.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ServerLink;

// A request as the router reads it. Header lines are not read here, nor the protocol
// version; there is no query string and no percent-decoding.
struct ParsedRequest {
    std::string method;                 // the first word, upper-cased
    std::vector<std::string> path;      // the second word without leading and trailing "/", split at "/", empty pieces dropped
    std::optional<Json> body;           // the text after the first CR LF CR LF, when it is a JSON object
    bool bodyUnreadable = false;        // that text is there but is no JSON object
};

// std::nullopt when the first line (up to the first CR LF) has fewer than two words.
std::optional<ParsedRequest> parseRequest(std::string_view text);

// Answers the request itself (400 "Malformed request line", 204 for OPTIONS, 404) or hands
// it to the first route in service whose method and path match, after its shape's checks.
void routeRequest(std::string_view text, std::span<const Route> routes, const std::shared_ptr<ServerLink>& link,
                  std::uint64_t connection);
