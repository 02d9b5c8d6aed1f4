#include "Platform/Image/ParallelRows.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Call {
    int begin = 0;
    int end = 0;
    std::thread::id thread;
};

// Every call forEachRowBand(rows, rowPixels) makes, with the image layer set to `threads`.
std::vector<Call> callsOf(int rows, int rowPixels, int threads)
{
    ImageThreads::setThreadCount(threads);
    std::mutex lock;
    std::vector<Call> calls;
    ImageThreads::forEachRowBand(rows, rowPixels, [&](int begin, int end) {
        std::lock_guard guard(lock);
        calls.push_back({begin, end, std::this_thread::get_id()});
    });
    ImageThreads::setThreadCount(0);
    return calls;
}

} // namespace

// A light kernel over a small region (a badge, a cursor, a thin strip) stays on the calling
// thread in one call; a frame-sized one is shared out in one band per thread; each row is
// done exactly once either way.
TEST(ImageThreads, LightKernelsShareOutOnlyRegionsWorthWakingThreadsFor)
{
    struct Case {
        const char* name;
        int rows, rowPixels, threads;
        std::size_t calls;
    };
    const Case cases[] = {
        {"a keystroke badge", 60, 400, 4, 1},
        {"a cursor", 64, 64, 4, 1},
        {"a full-width strip of 16 rows", 16, 1920, 4, 1},
        {"a 1080p frame", 1080, 1920, 4, 4},
        {"a 1080p frame on one thread", 1080, 1920, 1, 1},
        {"a column one pixel wide", 1080, 1, 4, 1},
        {"a tall region of few rows per thread", 3, 100000, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Call> calls = callsOf(c.rows, c.rowPixels, c.threads);
        ASSERT_EQ(calls.size(), c.calls);
        std::vector<int> done(static_cast<std::size_t>(c.rows), 0);
        for (const Call& call : calls) {
            ASSERT_LE(0, call.begin);
            ASSERT_LT(call.begin, call.end);
            ASSERT_LE(call.end, c.rows);
            for (int row = call.begin; row < call.end; ++row)
                ++done[static_cast<std::size_t>(row)];
        }
        EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(c.rows), 1), done);
        if (c.calls == 1) {
            EXPECT_EQ(calls.front().thread, std::this_thread::get_id());
        }
    }
}

TEST(ImageThreads, AnEmptyRegionMakesNoCall)
{
    for (const auto& [rows, rowPixels] : {std::pair{0, 1920}, std::pair{1080, 0}, std::pair{-5, 100}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << rowPixels);
        EXPECT_TRUE(callsOf(rows, rowPixels, 4).empty());
    }
}

// A limit holds for the thread that set it and while it lives: kernels called there are
// shared out in no more bands than it allows (both kinds of kernel), every row still done
// once, while another thread meanwhile gets every thread, and the limit before it comes back.
TEST(ImageThreads, AThreadsLimitHoldsForItsKernelsAlone)
{
    ImageThreads::setThreadCount(6);
    const auto bandsOf = [](auto&& run) {
        std::mutex lock;
        std::vector<int> done(1080, 0);
        int bands = 0;
        run([&](int begin, int end) {
            std::lock_guard guard(lock);
            ++bands;
            for (int row = begin; row < end; ++row)
                ++done[static_cast<std::size_t>(row)];
        });
        EXPECT_EQ(std::vector<int>(1080, 1), done);
        return bands;
    };
    const auto heavy = [](const std::function<void(int, int)>& work) { ImageThreads::forEachRowBand(1080, work); };
    const auto light = [](const std::function<void(int, int)>& work) { ImageThreads::forEachRowBand(1080, 1920, work); };
    {
        const ImageThreads::ThreadLimit two(2);
        EXPECT_EQ(2, ImageThreads::threadCount());
        EXPECT_EQ(2, bandsOf(heavy));
        EXPECT_EQ(2, bandsOf(light));
        int elsewhere = 0;
        std::thread([&] { elsewhere = bandsOf(heavy); }).join();
        EXPECT_EQ(6, elsewhere);
        {
            const ImageThreads::ThreadLimit one(1);
            EXPECT_EQ(1, bandsOf(heavy));
        }
        EXPECT_EQ(2, bandsOf(light));
        const ImageThreads::ThreadLimit more(10);   // no more than the layer has
        EXPECT_EQ(6, bandsOf(heavy));
    }
    EXPECT_EQ(6, ImageThreads::threadCount());
    EXPECT_EQ(6, bandsOf(heavy));
    ImageThreads::setThreadCount(0);
}
