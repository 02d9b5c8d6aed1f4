#include "Compositor/ImageCache.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

Image square(int side) { return Image::transparent(QSize(side, side)); }   // 4 bytes a pixel

TEST(ImageCache, BoundsEmptyTheCacheBeforeAnInsertion)
{
    ImageCache<int> cache(2, 1000);
    cache.insert(1, square(4));   // 64 bytes
    cache.insert(2, square(4));
    cache.insert(3, square(4));
    EXPECT_EQ(cache.size(), 3u);   // more than two only after this insertion
    cache.insert(4, square(4));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.find(1));
    EXPECT_TRUE(cache.find(4));

    cache.insert(4, square(15));   // 900 bytes replace 64: within the bound
    EXPECT_EQ(cache.bytes(), 900u);
    cache.insert(5, square(8));    // 256 more would pass it
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.bytes(), 256u);
    cache.insert(6, square(16));   // larger than the bound alone
    EXPECT_FALSE(cache.find(6));
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ImageCache, FindOrMakeKeepsWhatWasMadeButNotAFailure)
{
    ImageCache<int> cache(8, 1 << 20);
    int made = 0;
    const auto failing = [&] { ++made; return std::optional<Image>(); };
    EXPECT_FALSE(cache.findOrMake(1, failing));
    EXPECT_FALSE(cache.findOrMake(1, [&] { ++made; return Image(); }));   // a null image fails too
    EXPECT_EQ(made, 2);
    EXPECT_EQ(cache.size(), 0u);

    const auto making = [&] { ++made; return square(3); };
    const std::optional<Image> first = cache.findOrMake(1, making);
    const std::optional<Image> again = cache.findOrMake(1, making);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(again->qimage().cacheKey(), first->qimage().cacheKey());
}

// The cache carries its lock: threads that look up and insert at once leave it whole.
TEST(ImageCache, ManyThreadsAtOnce)
{
    ImageCache<int> cache(64, 1 << 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                const int key = (i * 7 + t) % 100;
                const std::optional<Image> image = cache.findOrMake(key, [] { return square(2); });
                ASSERT_TRUE(image);
                EXPECT_EQ(image->size(), QSize(2, 2));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.size(), 65u);
    EXPECT_EQ(cache.bytes(), cache.size() * 16);
}

}   // namespace
