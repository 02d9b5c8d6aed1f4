/*
 * Finds header values in the raw text of an HTTP request without copying: the returned views point
 * into the request, which must outlive them. Names are compared by equalsIgnoringCase, which folds
 * only ASCII letters and does not depend on the locale.
 */
#include "Network/HttpHead.h"

#include <algorithm>

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string_view> headerValues(std::string_view request, std::string_view name)
{
    std::vector<std::string_view> values;
    // Starting at the first line feed skips the request line.
    std::size_t lineStart = request.find('\n');
    while (lineStart != std::string_view::npos) {
        ++lineStart;
        const std::size_t lineEnd = request.find('\n', lineStart);
        std::string_view line = request.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                            : lineEnd - lineStart);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Stopping here keeps body text that looks like a header from matching.
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        // Only the first colon splits the line, so "X: a:b" gives "a:b".
        if (colon != std::string_view::npos && equalsIgnoringCase(trimmed(line.substr(0, colon)), name))
            values.push_back(trimmed(line.substr(colon + 1)));
        lineStart = lineEnd;
    }
    return values;
}
