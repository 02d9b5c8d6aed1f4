/*
 * Turns a capture error into the one text shown to the user. The code picks a fixed sentence, and
 * where the lower layer has something to add, the detail is appended or returned alone. Only a
 * full disk also reads the kept recording, whose length is formatted as a clock time.
 */
#include "Capture/CaptureEngineError.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// "0:05", "12:34", "1:02:03".
std::string minutesAndSeconds(double seconds)
{
    // Negative lengths become 0 and fractions are dropped, so 59.9 gives "0:59", not "1:00".
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    // Hours appear only from 3600 on: 3725 gives 1, 125 / 60 = 2 and 5, so "1:02:05".
    if (whole >= 3600)
        return fmt::format("{}:{:02}:{:02}", whole / 3600, whole % 3600 / 60, whole % 60);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}   // namespace

std::string CaptureEngineError::message() const
{
    switch (code) {
    case Code::streamFailedToStart:
        return "Capture stream failed to start: " + detail;
    case Code::writerFailed:
        return "Movie writer failed: " + detail;
    case Code::noShareableContent:
        return "The screens and windows to record could not be listed: the X server or the desktop's screen-sharing "
               "portal did not answer.";
    case Code::sourceNotFound:
        return "The selected source could not be found.";
    case Code::invalidConfiguration:
        return "Capture configuration is invalid.";
    case Code::alreadyRunning:
        return "Capture is already running.";
    case Code::notRunning:
        return "Capture is not running.";
    case Code::permissionDenied:
        return "Screen recording permission was denied.";
    case Code::fileSystem:
        return detail;
    case Code::streamStopped:
        return "Capture stream stopped: " + detail;
    case Code::sharingCancelled:
        return "Screen sharing was cancelled on the desktop, so nothing was recorded.";
    case Code::screenSentNoPicture:
        return "The recording was saved with its sound, but the screen sent no picture while recording (nothing on "
               "it changed), so its picture is black.";
    // The braces keep text out of the scope of the next case label, which could not otherwise jump
    // past its initialisation.
    case Code::diskFull: {
        // Without a kept recording the time reads "0:00".
        std::string text = "The disk is full: the recording ended at "
                           + minutesAndSeconds(keptRecording ? keptRecording->duration.seconds : 0) + " and was kept.";
        if (!detail.empty())
            text += " Its cursor and input tracks end earlier: " + detail;
        return text;
    }
    case Code::tracksNotWritten:
        return "The recording was saved, but its cursor and input tracks could not be written: " + detail;
    }
    // Reached only by a value outside the enum, since each case above returns.
    return detail;
}
