#pragma once

#include <cstddef>

// Blocks of at least kLargeBlockBytes (frames, sound buffers) are taken from the system
// when allocated and handed back when freed, never kept in the allocator's heaps. The C
// library otherwise raises its threshold for that to the largest block freed so far, and
// frame-sized blocks then come from the heaps of whichever threads ask for them: a long
// export grows by tens of megabytes it never uses again. Smaller blocks stay in the heaps:
// up to kKeptHeapTopBytes free at a heap's top is kept for the next frame's blocks rather
// than handed back and faulted in again. Called first thing in main, by the application
// and by whatever measures it.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
inline constexpr std::size_t kKeptHeapTopBytes = std::size_t{4} << 20;
void returnLargeBlocksToTheSystem();
