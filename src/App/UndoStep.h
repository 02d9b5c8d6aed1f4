#pragma once

#include <cstdint>
#include <string>

// The undo step a change of the project becomes: its name, and the group it is part of
// (0: none). The changes of one group in a row are one step, such as all the assistant
// does in one turn (ProjectSession::edit).
struct UndoStep {
    std::string name;
    std::uint64_t group = 0;

    // A group no other has been given; never 0. Any thread.
    static std::uint64_t newGroup();
};
