#include "Support/LargeBlocks.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>

// Frame-sized blocks are each a mapping of their own, also smaller ones after a larger
// one was freed (which would otherwise raise the threshold past them), and freeing one
// hands it back at once.
TEST(LargeBlocks, FrameSizedBlocksAreMappedAndHandedBackWhenFreed)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the C library's own allocator only";
#else
    returnLargeBlocksToTheSystem();
    for (const std::size_t bytes : {std::size_t{2560} * 1440 * 4, std::size_t{1920} * 1080 * 4, std::size_t{1280} * 720 * 4,
                                    kLargeBlockBytes}) {
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        void* block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, bytes);
        EXPECT_GE(mallinfo2().hblkhd, mappedBefore + bytes) << bytes << " bytes";
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << bytes << " bytes";
    }
#endif
}

// A block below the threshold freed at the top of a heap stays there for the next one
// instead of being handed back and faulted in again.
TEST(LargeBlocks, SmallerBlocksFreedAtTheHeapTopAreKept)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the C library's own allocator only";
#else
    returnLargeBlocksToTheSystem();
    const std::size_t bytes = kLargeBlockBytes - 64 * 1024;
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    std::free(block);
    EXPECT_GE(mallinfo2().keepcost, bytes);
    EXPECT_LE(mallinfo2().keepcost, kKeptHeapTopBytes + kLargeBlockBytes);
#endif
}
