/*
 * Numbers undo groups from one process-wide atomic counter, starting at 1.
 */
#include "App/UndoStep.h"

#include <atomic>

std::uint64_t UndoStep::newGroup()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
