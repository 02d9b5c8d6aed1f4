/*
 * Builds the sentences shown for a failed import, each led by the file's name.
 */
#include "App/ImportError.h"

namespace {

constexpr const char* kDash = " \u2014 ";

} // namespace

std::string ImportError::userFacingMessage() const
{
    const std::string lead = fileName + kDash;
    switch (code) {
    case Code::unsupportedFormat:
        return lead + "unsupported format. Try converting to " + detail + ".";
    case Code::fileMissing:
        return lead + "file not found on disk.";
    case Code::invalidAsset:
        return lead + "couldn't load as media: " + detail + "\n\nTry converting to MP4 or MOV.";
    case Code::noVideoTrack:
        return lead + "file contains no video track.";
    case Code::noAudioTrack:
        return lead + "file contains no audio track.";
    case Code::copyFailed:
        return lead + "couldn't copy into project: " + detail;
    }
    // Reached only by a code outside the enumeration; the bare detail then follows the name.
    return lead + detail;
}

std::string ImportFailure::description() const
{
    if (const ImportError* error = importError())
        return error->userFacingMessage();
    // The variant has two alternatives, so once it holds no ImportError the description is what
    // remains.
    return std::get<std::string>(reason);
}
