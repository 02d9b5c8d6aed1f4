/*
 * Looks a key up in the string catalogue and copies the UTF-8 bytes into a QString; the explicit
 * length means the view needs no terminating zero.
 */
#pragma once

#include "Strings/StringCatalog.h"

#include <QString>

#include <string_view>

// The string catalogue's texts as Qt strings, for labels.
inline QString localizedText(std::string_view key)
{
    const std::string_view found = localizedString(key);
    return QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size()));
}

inline QString localizedText(std::string_view key, std::string_view englishDefault)
{
    const std::string_view found = localizedString(key, englishDefault);
    return QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size()));
}
