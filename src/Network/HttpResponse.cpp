/*
 * Formats a complete HTTP/1.1 reply as one string: status line, headers and an optional compact
 * JSON body. reasonPhrase words the status line, and errorBody wraps a message into an object that
 * can serve as the body.
 */
#include "Network/HttpResponse.h"

#include "Document/Codec/JsonCodec.h"

#include <fmt/format.h>

std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

std::string httpResponse(int status, const std::optional<Json>& body, std::string_view allowedOrigin)
{
    // Stays empty both without a body and when encoding fails; the reply then announces a length
    // of 0.
    std::string bodyText;
    if (body) {
        if (auto encoded = encodeJsonText(*body, JsonLayout::compact))
            bodyText = std::move(*encoded);
    }
    // Content-Length counts bytes, as size() does. The origin line brings its own CR LF, so
    // leaving it out leaves no blank line that would end the head early.
    return fmt::format("HTTP/1.1 {} {}\r\n"
                       "Content-Type: application/json\r\n"
                       "Content-Length: {}\r\n"
                       "{}"
                       "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                       "Access-Control-Allow-Headers: Content-Type\r\n"
                       "Connection: close\r\n"
                       "\r\n"
                       "{}",
                       status, reasonPhrase(status), bodyText.size(),
                       allowedOrigin.empty() ? std::string()
                                             : fmt::format("Access-Control-Allow-Origin: {}\r\n", allowedOrigin),
                       bodyText);
}

Json errorBody(std::string_view message)
{
    return Json{{"error", std::string(message)}};
}
