#pragma once

#include <vector>

// The processors the calling thread's affinity allows, in order.
std::vector<int> allowedProcessors();

// Pins the calling thread (and what it starts from now on) to the first `count` of them.
// False when there are fewer or the system refuses.
bool pinToFirstProcessors(int count);
