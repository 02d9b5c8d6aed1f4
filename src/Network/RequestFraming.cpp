#include "Network/RequestFraming.h"

#include "Network/HttpHead.h"

#include <optional>
#include <vector>

namespace {

using Status = RequestFraming::Status;

// The declared body length; std::nullopt when absent or not a decimal number. A length
// of more digits than any allowed request has is taken as too large.
std::optional<std::size_t> contentLength(std::string_view head)
{
    const std::vector<std::string_view> values = headerValues(head, "Content-Length");
    if (values.empty() || values.front().empty())
        return std::nullopt;
    std::string_view digits = values.front();
    if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    if (digits.size() > 9)
        return RequestFraming::maxRequestBytes + 1;
    std::size_t length = 0;
    for (char c : digits)
        length = length * 10 + static_cast<std::size_t>(c - '0');
    return length;
}

RequestFraming wholeTextIfAllowed(std::string_view received)
{
    if (received.size() > RequestFraming::maxRequestBytes)
        return {Status::tooLarge};
    return {Status::complete, received.size()};
}

} // namespace

RequestFraming frameRequest(std::string_view received, bool peerFinished)
{
    if (const std::size_t blank = received.find("\r\n\r\n"); blank != std::string_view::npos) {
        const std::size_t headLength = blank + 4;
        const std::optional<std::size_t> bodyLength = contentLength(received.substr(0, headLength));
        if (!bodyLength)
            return wholeTextIfAllowed(received);
        const std::size_t total = headLength + *bodyLength;
        if (total > RequestFraming::maxRequestBytes)
            return {Status::tooLarge};
        if (received.size() >= total)
            return {Status::complete, total};
        // A body cut short would run the route with its defaults: never route it.
        return {peerFinished ? Status::abandoned : Status::waitingForBody};
    }
    if (received.find("\n\n") != std::string_view::npos)
        return wholeTextIfAllowed(received);
    if (received.size() > RequestFraming::maxRequestBytes)
        return {Status::tooLarge};
    if (peerFinished)
        return received.empty() ? RequestFraming{Status::abandoned} : RequestFraming{Status::complete, received.size()};
    return {Status::waitingForHead};
}
