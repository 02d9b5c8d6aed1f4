/*
 * Turns an error code into the text shown to the user: fixed sentences for notAProject and
 * newerVersion, and for the other codes the detail carried by the error with no suggestion.
 */
#include "Document/ProjectBundleError.h"

std::string ProjectBundleError::description() const
{
    switch (code) {
    case Code::notAProject:
        return "This isn't a Velnor Screen project.";
    case Code::newerVersion:
        return "Project was created in a newer version of Velnor Screen.";
    case Code::fileTooLarge:
    case Code::fileSystem:
    case Code::invalidFile:
    case Code::encodingFailed:
        return detail;
    }
    // Reached only for a value outside the enumerators; with no default label, compilers can warn
    // about a code left out above.
    return detail;
}

std::string ProjectBundleError::recoverySuggestion() const
{
    switch (code) {
    case Code::notAProject:
        return "Choose a folder ending in .velnorscreen that contains a project.json file.";
    case Code::newerVersion:
        return "Update the app to the latest version and try again.";
    case Code::fileTooLarge:
    case Code::fileSystem:
    case Code::invalidFile:
    case Code::encodingFailed:
        return {};
    }
    return {};
}
