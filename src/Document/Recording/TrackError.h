#pragma once

#include <string>

// Why a cursor or event track file could not be read or written.
struct TrackError {
    enum class Code { readFailed, decodeFailed, tooLarge, writeFailed };

    Code code;
    std::string detail;  // what the system or the decoder said

    std::string message() const;

    bool operator==(const TrackError&) const = default;
};
