/*
 * Judges a request by the text of its Origin and Host headers alone; no name is looked up.
 * requestRefusal tests the Origin values before the Host values, and both tests end in
 * isLoopbackHost. requestOrigin does not check the value again, so requestRefusal has to pass the
 * request first.
 */
#include "Network/RequestGuard.h"

#include "Network/HttpHead.h"

#include <array>

namespace {

// After the host: nothing, or ":" and a port of one to five digits.
bool isOptionalPort(std::string_view rest)
{
    if (rest.empty())
        return true;
    if (rest.front() != ':')
        return false;
    const std::string_view digits = rest.substr(1);
    // A bare ":" is refused, and so is text after the digits, as in ":80/x".
    return !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool isLoopbackHost(std::string_view host)
{
    constexpr std::array<std::string_view, 3> kLoopbackNames{"127.0.0.1", "localhost", "[::1]"};
    for (std::string_view name : kLoopbackNames) {
        // The rest must be empty or a port, so "localhost.example" fails although it starts with
        // "localhost".
        if (startsWithIgnoringCase(host, name) && isOptionalPort(host.substr(name.size())))
            return true;
    }
    return false;
}

bool isLoopbackOrigin(std::string_view origin)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (startsWithIgnoringCase(origin, scheme))
            return isLoopbackHost(origin.substr(scheme.size()));
    }
    return false;
}

std::optional<std::string_view> requestRefusal(std::string_view request)
{
    // One bad value among several is enough to refuse; without the header the loop does not run.
    for (std::string_view origin : headerValues(request, "Origin")) {
        if (!isLoopbackOrigin(origin))
            return "Forbidden origin";
    }
    for (std::string_view host : headerValues(request, "Host")) {
        if (!isLoopbackHost(host))
            return "Forbidden host";
    }
    return std::nullopt;
}

std::optional<std::string_view> requestOrigin(std::string_view request)
{
    const std::vector<std::string_view> origins = headerValues(request, "Origin");
    if (origins.empty())
        return std::nullopt;
    return origins.front();
}
