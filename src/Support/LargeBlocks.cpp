#include "Support/LargeBlocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the library from moving it.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
    // Fixing it fixes the trim threshold too, at 128 KiB: every thread's heap would then give
    // back its top after each frame (a glow's reduced copy, a row of sums) and fault it in
    // again for the next, hundreds of thousands of page faults a minute of export.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptHeapTopBytes));
#endif
}
