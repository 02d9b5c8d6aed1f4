/*
 * Builds the errors of the automation operations. The named ones go through api() and so carry
 * code 1, which keeps isConflict() false for them; only conflict() sets the code that it looks
 * for.
 */
#include "App/ApiError.h"

#include "Document/Uuid.h"

ApiError ApiError::api(std::string message)
{
    return ApiError{std::string(apiDomain), 1, std::move(message)};
}

ApiError ApiError::conflict(std::string message)
{
    return ApiError{std::string(apiDomain), conflictCode, std::move(message)};
}

ApiError ApiError::noProjectOpen() { return api("No project open"); }
ApiError ApiError::clipNotFound(const Uuid& clipID) { return api("Clip not found: " + clipID.uuidString()); }
ApiError ApiError::clipHasNoAudioSource() { return api("Clip has no audio source"); }
ApiError ApiError::clipHasNoVideoSource() { return api("Clip has no video source"); }
ApiError ApiError::projectHasNoClipsToExport() { return api("Project has no clips to export"); }
