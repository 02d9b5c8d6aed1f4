/*
 * Turns an error's code and detail into one line of text.
 */
#include "Playback/ExporterError.h"

std::string ExporterError::message() const
{
    // Without a default, compilers can warn of an unhandled Code, which would return its bare
    // detail.
    switch (code) {
    case Code::readerFailed:
        return "Reader failed: " + detail;
    case Code::writerFailed:
        return "Writer failed: " + detail;
    case Code::noClips:
        return "Project has no clips to export.";
    case Code::noSource:
        return "Could not find the source video for export.";
    case Code::cancelled:
        return "Export cancelled.";
    case Code::platform:
        break;
    }
    return detail;
}
