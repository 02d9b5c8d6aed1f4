#pragma once

#include "Document/Codec/Json.h"

#include <optional>
#include <string>

// The update manifest the maker publishes: the newest version and where to get it.
// Keys equal the field names; keys not listed are ignored.
struct RemoteVersionInfo {
    std::string version;       // dotted numbers
    std::string build;         // read by nothing
    std::string releaseNotes;  // plain text, shown as it comes
    std::string downloadURL;
    std::string releaseDate;   // free text; read by nothing
    std::optional<std::string> minimumVersion;  // absent or null: no minimum

    friend bool operator==(const RemoteVersionInfo&, const RemoteVersionInfo&) = default;
};

// Every field but minimumVersion is a required string.
DecodeResult fromJson(const Json& json, RemoteVersionInfo& info);
