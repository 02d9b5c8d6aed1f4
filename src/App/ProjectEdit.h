#pragma once

#include "Support/Result.h"

#include <functional>
#include <string>

struct Project;

// Why a user edit of the project stopped part-way; the edit's caller decides what to say.
struct EditError {
    std::string message;
    bool operator==(const EditError&) const = default;
};

// One user edit, applied in place to the open project.
using ProjectEdit = std::function<Result<void, EditError>(Project& project)>;

// A change that cannot fail, as an edit.
template <class Change>
ProjectEdit plainEdit(Change change)
{
    return [change = std::move(change)](Project& project) mutable -> Result<void, EditError> {
        change(project);
        return {};
    };
}
