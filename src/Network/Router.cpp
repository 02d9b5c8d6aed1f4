/*
 * Turns the text of a request into a ParsedRequest, picks its route and starts the handler,
 * answering failures on the way through a RouteCall. The RouteInput is shared between routeRequest
 * and that call, so a location or clip identifier stored after the call was made still reaches the
 * handler. These writes must come before the hop to the main thread, where the handler may read
 * the input at once.
 */
#include "Network/Router.h"

#include "Document/Codec/JsonCodec.h"
#include "Network/ServerLink.h"
#include "Strings/StringCatalog.h"

#include <fmt/format.h>

namespace {

std::vector<std::string> splitPath(std::string_view raw)
{
    std::vector<std::string> components;
    std::size_t at = 0;
    while (at < raw.size()) {
        const std::size_t slash = raw.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? raw.size() : slash;
        // For "/a//b", `end` equals `at` at the first slash and at the doubled one, so just "a"
        // and "b" are kept.
        if (end > at)
            components.emplace_back(raw.substr(at, end - at));
        at = end + 1;
    }
    return components;
}

// The next space-separated word at `at`, skipping spaces before it.
std::string_view nextWord(std::string_view line, std::size_t& at)
{
    // When nothing is left the search gives npos; the minimum turns it into the line's size, so
    // substr stays in range and the word comes out empty.
    at = std::min(line.find_first_not_of(' ', at), line.size());
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = end;
    return word;
}

std::optional<Json> bodyObject(std::string_view text)
{
    const std::size_t blank = text.find("\r\n\r\n");
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view bodyText = text.substr(blank + 4);
    if (bodyText.empty())
        return std::nullopt;
    // Failed parsing and a value that is no object look the same to the caller as no body;
    // parseRequest tells them apart with bodyUnreadable.
    Result<Json, CodecError> parsed = parseJsonText(bodyText);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

// Matches the path pattern of a route; the component of a "{id}" goes to `clipIdStr`.
bool matches(const Route& route, const ParsedRequest& request, std::string& clipIdStr)
{
    if (route.method != request.method)
        return false;
    const std::vector<std::string> pattern = splitPath(route.path);
    // Equal counts keep the index into request.path valid in the loop below.
    if (pattern.size() != request.path.size())
        return false;
    // Held back until the whole path has matched, so a candidate that fails on a later component
    // leaves no identifier behind.
    std::string id;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{id}")
            id = request.path[i];
        else if (pattern[i] != request.path[i])
            return false;
    }
    clipIdStr = std::move(id);
    return true;
}

// The file-location shape: a text starting with "/" is a path; anything else is read as
// a URL, and as a path after all when it is not one. Relative texts stay relative URLs.
std::optional<QUrl> fileLocation(const std::optional<Json>& body)
{
    if (!body)
        return std::nullopt;
    const auto url = body->find("url");
    if (url == body->end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        return std::nullopt;
    const QString text = QString::fromStdString(url->get<std::string>());
    if (text.startsWith(u'/'))
        return QUrl::fromLocalFile(text);
    // StrictMode rejects a faulty URL instead of mending it, and the rejected text is then taken
    // as a path.
    QUrl parsed(text, QUrl::StrictMode);
    return parsed.isValid() ? parsed : QUrl::fromLocalFile(text);
}

} // namespace

std::optional<ParsedRequest> parseRequest(std::string_view text)
{
    // Without a CR LF, find gives npos and the whole text is the line.
    const std::string_view line = text.substr(0, text.find("\r\n"));
    std::size_t at = 0;
    const std::string_view method = nextWord(line, at);
    const std::string_view rawPath = nextWord(line, at);
    if (method.empty() || rawPath.empty())
        return std::nullopt;
    ParsedRequest request;
    request.method.reserve(method.size());
    // Only ASCII letters change. Routes are compared exactly, so the table must name its methods
    // in upper case.
    for (char c : method)
        request.method.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    request.path = splitPath(rawPath);
    request.body = bodyObject(text);
    const std::size_t blank = text.find("\r\n\r\n");
    // The separator is four bytes long: with `blank` at 40, a text of 44 bytes has no body and one
    // of 45 has an unreadable one unless it parsed as an object.
    request.bodyUnreadable = !request.body && blank != std::string_view::npos && blank + 4 < text.size();
    return request;
}

void routeRequest(std::string_view text, std::span<const Route> routes, const std::shared_ptr<ServerLink>& link,
                  std::uint64_t connection)
{
    std::optional<ParsedRequest> request = parseRequest(text);
    auto input = std::make_shared<RouteInput>();
    if (!request) {
        RouteCall(link, connection, input).respondError(400, "Malformed request line");
        return;
    }
    const Route* route = nullptr;
    for (const Route& candidate : routes) {
        // The first match wins, so a fixed path must stand in the table before an "{id}" pattern
        // that would also fit it.
        if (candidate.inService() && matches(candidate, *request, input->clipIdStr)) {
            route = &candidate;
            break;
        }
    }
    // OPTIONS gets its 204 only here, after the table has been searched.
    if (!route) {
        const RouteCall call(link, connection, input);
        if (request->method == "OPTIONS")
            call.respond(204);
        else
            call.respondError(404, fmt::format("Not found: {} /{}", request->method, fmt::join(request->path, "/")));
        return;
    }

    input->body = std::move(request->body);
    input->action = std::string(route->action);
    if (!route->undoNameKey.empty())
        input->undoName = std::string(localizedString(route->undoNameKey));
    const RouteCall call(link, connection, input);
    // A body that is there but unreadable (cut JSON, NaN, 1e999, an array) never lets a
    // route run with its defaults; a bad clip identifier is still reported first.
    if (request->bodyUnreadable) {
        // When the identifier is bad, clipIdOrAnswer has already sent the 400, and a second answer
        // must not follow.
        if (route->path.find("{id}") != std::string_view::npos && !call.clipIdOrAnswer())
            return;
        call.respondError(400, "Missing JSON body");
        return;
    }
    // The own shape returns from the switch; the others break out of it to share the hop at the
    // end.
    switch (route->shape) {
    case RouteShape::own:
        route->onQueue(call);
        return;
    case RouteShape::mainThreadHop:
        break;
    case RouteShape::fileLocation:
        input->location = fileLocation(input->body);
        if (!input->location) {
            call.respondError(400, "Missing 'url' (file path or file:// URL)");
            return;
        }
        break;
    case RouteShape::clipAndBody:
    case RouteShape::clipOnly:
        // The identifier is checked before the body, so a request with both faults is told about
        // the identifier.
        input->clipId = call.clipIdOrAnswer();
        if (!input->clipId)
            return;
        if (route->shape == RouteShape::clipAndBody && !input->body) {
            call.respondError(400, "Missing JSON body");
            return;
        }
        break;
    }
    // The handler is copied into the work, which therefore does not refer to the route table when
    // it runs later.
    call.onMainThread([handler = route->onMainThread, call](AutomationPort& app) { handler(app, call); });
}
