#pragma once

#include <string>
#include <string_view>

struct Uuid;

// A failure of an automation operation, as its callers see it: they pass `message` on
// unchanged (the server as {"error": message}, the agent's tools in their result text).
// The root state's own refusals carry the domain "VelnorScreen.API" and code 1; an
// operation that fails for a reason of its own (creating a project, an import) carries
// that error's domain, code and user-readable description instead.
struct ApiError {
    static constexpr std::string_view apiDomain = "VelnorScreen.API";
    // The code of a change refused for the project's state (a locked row): the server
    // answers it with 409.
    static constexpr int conflictCode = 2;

    std::string domain;
    int code = 0;
    std::string message;

    // An error of the automation operations themselves: apiDomain, code 1, the message exactly.
    static ApiError api(std::string message);
    // A refusal for the project's state: apiDomain, conflictCode, the message exactly.
    static ApiError conflict(std::string message);
    bool isConflict() const { return domain == apiDomain && code == conflictCode; }

    // The messages the automation operations raise.
    static ApiError noProjectOpen();                     // "No project open"
    static ApiError clipNotFound(const Uuid& clipID);   // "Clip not found: " + the upper-case id (clip edits)
    static ApiError clipHasNoAudioSource();              // captions, silence removal
    static ApiError clipHasNoVideoSource();              // re-composition
    static ApiError projectHasNoClipsToExport();

    friend bool operator==(const ApiError&, const ApiError&) = default;
};
