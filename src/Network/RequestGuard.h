#pragma once

#include <optional>
#include <string_view>

// The server listens on loopback only, but a web page in the user's browser can still
// send it requests, and a rebound DNS name can make the browser treat it as the page's
// own site. So a request may come only from a loopback page and name only a loopback host.

// http or https on 127.0.0.1, localhost or [::1], any port. "null" is none.
bool isLoopbackOrigin(std::string_view origin);
// 127.0.0.1, localhost or [::1], any port.
bool isLoopbackHost(std::string_view host);

// "Forbidden origin" when an Origin header is not a loopback origin, "Forbidden host" when
// a Host header is present and not a loopback host; std::nullopt when the request may run.
std::optional<std::string_view> requestRefusal(std::string_view request);

// The Origin the request names, once requestRefusal() has let it pass: a loopback origin
// that the answer names back; none when the request has no Origin.
std::optional<std::string_view> requestOrigin(std::string_view request);
