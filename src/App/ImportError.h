#pragma once

#include <string>
#include <variant>

// Why a file was not imported, with the text the user sees. Every case names the file
// (its last path component, extension included).
struct ImportError {
    enum class Code {
        unsupportedFormat,   // detail: the accepted formats ("MOV, MP4, M4V, MKV")
        fileMissing,         // also a location that is not a local file
        invalidAsset,        // detail: why it cannot be used as media
        noVideoTrack,
        noAudioTrack,
        copyFailed,          // detail: what the system said
    };

    Code code;
    std::string fileName;
    std::string detail;

    // "<file name> — <what went wrong>", for example "Clip.avi — unsupported format. Try
    // converting to MOV, MP4, M4V, MKV."
    std::string userFacingMessage() const;

    bool operator==(const ImportError&) const = default;
};

// Why one import failed: an ImportError, or the description of a step below it that
// failed as it was (no project could be made, the "media" folder could not be made, an
// older file at the copy's place could not be removed).
struct ImportFailure {
    std::variant<ImportError, std::string> reason;

    const ImportError* importError() const { return std::get_if<ImportError>(&reason); }
    // The ImportError's userFacingMessage(), or the step's description.
    std::string description() const;

    bool operator==(const ImportFailure&) const = default;
};
