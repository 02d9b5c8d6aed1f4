/*
 * Reads the calling thread's affinity mask as a list and narrows the mask to the front of that
 * list.
 */
#include "TestSupport/Processors.h"

#include <sched.h>

#include <cstddef>

std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> allowed;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int n = 0; n < CPU_SETSIZE; ++n) {
            if (CPU_ISSET(n, &set))
                allowed.push_back(n);
        }
    }
    return allowed;
}

bool pinToFirstProcessors(int count)
{
    const std::vector<int> allowed = allowedProcessors();
    if (count < 1 || static_cast<std::size_t>(count) > allowed.size())
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Picks from the allowed list: with 2, 3 and 5 allowed, a count of 2 pins to 2 and 3.
    for (int n = 0; n < count; ++n)
        CPU_SET(allowed[static_cast<std::size_t>(n)], &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
