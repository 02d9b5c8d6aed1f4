#pragma once

#include "Capture/CaptureResult.h"

#include <optional>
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
        tracksNotWritten,   // the movie was finished but the cursor or event track was not written
        sharingCancelled,   // the desktop's screen-sharing chooser was cancelled or refused
        screenSentNoPicture,   // kept with its sound, but the screen sent no picture: it is black
        diskFull,   // the disk filled: the recording ended there and what was written is kept
    };

    Code code;
    std::string detail;   // what the lower layer said; may be empty
    // tracksNotWritten: the recording that was kept (its movie is whole; a track file is
    // missing or older than the recording's end). screenSentNoPicture: the recording, whose
    // movie is black with its sound. diskFull: the recording as far as the disk held it
    // (its duration is the movie's length); `detail` is then why the tracks could not be
    // brought up to the end, empty when they were.
    std::optional<CaptureResult> keptRecording;

    std::string message() const;
    bool operator==(const CaptureEngineError&) const = default;
};
