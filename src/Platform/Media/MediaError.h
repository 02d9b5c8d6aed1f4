#pragma once

#include <string>

// A failure of the media layer: the file it concerns and what FFmpeg (or the layer) said.
struct MediaError {
    std::string file;
    std::string message;

    // "<file>: <message>"
    std::string description() const { return file.empty() ? message : file + ": " + message; }

    friend bool operator==(const MediaError&, const MediaError&) = default;
};
