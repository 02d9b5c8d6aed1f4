#pragma once

#include <cstddef>
#include <string_view>

// Where the bytes received so far on a connection stand as one request. Nothing is ever
// guessed, and the head alone decides: the head ends at the first CR LF CR LF, every line
// of it ends in CR LF, and a body is exactly as long as the head's Content-Length says.
// Without one the request is its head; anything after it is never read as part of it.
struct RequestFraming {
    enum class Status {
        waitingForHead, // no CR LF CR LF yet
        waitingForBody, // the declared Content-Length has not all arrived
        complete,       // the request is the first `length` bytes
        tooLarge,       // more than maxRequestBytes, received or declared (413)
        malformed,      // a line not ending in CR LF, or a Content-Length that is not one decimal number (400)
        lengthRequired, // a Transfer-Encoding (411)
        abandoned,      // the peer finished sending without a whole request
    };

    static constexpr std::size_t maxRequestBytes = 65536;

    Status status;
    std::size_t length = 0;
    std::string_view reason = {};   // the error text of malformed and lengthRequired
};

RequestFraming frameRequest(std::string_view received, bool peerFinished);
