#pragma once

#include <cstddef>
#include <string_view>

// Where the bytes received so far on a connection stand as one request.
struct RequestFraming {
    enum class Status {
        waitingForHead, // no empty line yet: complete once the peer pauses or finishes sending
        waitingForBody, // the head declares a Content-Length that has not all arrived
        complete,       // the request is the first `length` bytes
        tooLarge,       // more than maxRequestBytes, received or declared
        abandoned,      // the peer finished sending without a usable request
    };

    static constexpr std::size_t maxRequestBytes = 65536;

    Status status;
    std::size_t length = 0;
};

// The head ends at the first CR LF CR LF; a body follows only when the head gives its
// Content-Length. A head of LF-only lines ends at the first LF LF and has no body.
RequestFraming frameRequest(std::string_view received, bool peerFinished);
