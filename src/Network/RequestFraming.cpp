#include "Network/RequestFraming.h"

#include "Network/HttpHead.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Status = RequestFraming::Status;

// A CR not followed by LF, or an LF not preceded by CR; a CR at the very end may still
// get its LF.
bool hasBareLineEnd(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n')
            return true;
    }
    return false;
}

struct DeclaredLength {
    bool valid = true;
    std::optional<std::size_t> length;   // absent: no Content-Length line
};

// Every Content-Length line must hold the same decimal number (no sign, no exponent, no
// hexadecimal); more digits than any allowed request has count as too large.
DeclaredLength declaredLength(std::string_view head)
{
    const std::vector<std::string_view> values = headerValues(head, "Content-Length");
    DeclaredLength declared;
    for (std::string_view digits : values) {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return {false, std::nullopt};
        const std::size_t start = std::min(digits.find_first_not_of('0'), digits.size() - 1);
        digits.remove_prefix(start);
        std::size_t length = RequestFraming::maxRequestBytes + 1;
        if (digits.size() <= 9) {
            length = 0;
            for (char c : digits)
                length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        if (declared.length && *declared.length != length)
            return {false, std::nullopt};
        declared.length = length;
    }
    return declared;
}

} // namespace

RequestFraming frameRequest(std::string_view received, bool peerFinished)
{
    const std::size_t blank = received.find("\r\n\r\n");
    const std::string_view head = received.substr(0, blank == std::string_view::npos ? received.size() : blank + 4);
    if (hasBareLineEnd(head))
        return {Status::malformed, 0, "Request lines must end with CR LF"};
    if (blank == std::string_view::npos) {
        if (received.size() > RequestFraming::maxRequestBytes)
            return {Status::tooLarge};
        return {peerFinished ? Status::abandoned : Status::waitingForHead};
    }
    if (!headerValues(head, "Transfer-Encoding").empty())
        return {Status::lengthRequired, 0, "Transfer-Encoding is not accepted; send a Content-Length"};
    const DeclaredLength declared = declaredLength(head);
    if (!declared.valid)
        return {Status::malformed, 0, "Invalid Content-Length"};
    // Without a length the request has no body and ends with its head, whatever follows
    // and whenever it comes: what the route is given never depends on how the bytes were cut.
    if (!declared.length)
        return {Status::complete, head.size()};
    const std::size_t total = head.size() + *declared.length;
    if (total > RequestFraming::maxRequestBytes)
        return {Status::tooLarge};
    if (received.size() >= total)
        return {Status::complete, total};
    // A body cut short would run the route with its defaults: never route it.
    return {peerFinished ? Status::abandoned : Status::waitingForBody};
}
