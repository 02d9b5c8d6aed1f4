#pragma once

#include "Document/StringCatalog.h"

#include <QString>

#include <string_view>

// The catalogue's text for an interface key, ready for a widget.
inline QString localizedText(std::string_view key)
{
    const std::string_view found = localizedString(key);
    return QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size()));
}
