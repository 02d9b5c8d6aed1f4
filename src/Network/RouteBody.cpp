/*
 * Reads typed values from a JSON body and expands a leading "~" in paths. The body readers share
 * one lookup that turns a missing body and an absent key into a null pointer.
 */
#include "Network/RouteBody.h"

#include <QDir>

namespace {

// The pointer leads into `body`, so it must not outlive it.
const Json* member(const std::optional<Json>& body, std::string_view key)
{
    if (!body || !body->is_object())
        return nullptr;
    const auto found = body->find(key);
    return found == body->end() ? nullptr : &*found;
}

} // namespace

std::optional<double> bodyNumber(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = member(body, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<std::string> bodyString(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = member(body, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> bodyBool(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = member(body, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::string expandingTilde(const std::string& path)
{
    // Only the "~" is cut, so "~/a" keeps its slash after the home folder.
    if (path == "~" || path.starts_with("~/"))
        return QDir::homePath().toStdString() + path.substr(1);
    return path;
}
