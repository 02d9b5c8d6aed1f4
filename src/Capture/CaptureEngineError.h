#pragma once

#include <string>

// The capture engine's errors; message() is the text the user sees.
struct CaptureEngineError {
    enum class Code {
        streamFailedToStart,
        writerFailed,
        noShareableContent,
        sourceNotFound,
        invalidConfiguration,
        alreadyRunning,
        notRunning,
        permissionDenied,
        fileSystem,      // a folder could not be made; the system's own text is shown unchanged
        streamStopped,   // the stream ended on its own while recording
    };

    Code code;
    std::string detail;   // what the lower layer said; may be empty

    std::string message() const;
    bool operator==(const CaptureEngineError&) const = default;
};
