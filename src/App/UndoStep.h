#pragma once

#include <cstdint>
#include <string>

// The undo step an automated change of the project becomes: its name, and the run it is
// part of (0: none). The changes of one run in a row are one step, such as all the
// assistant does in one turn.
struct UndoStep {
    std::string name;
    std::uint64_t run = 0;

    // A run no other has been given; never 0. Any thread.
    static std::uint64_t newRun();
};
