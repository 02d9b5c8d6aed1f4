#include "Support/OrderedStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A gate the stage's work waits at until the test opens it.
struct OrderedStageGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void wait()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return open; });
    }
    void openIt()
    {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
};

}   // namespace

// With its work held up, the stage takes `capacity` items beyond the one in hand and then
// holds the producer back; once the work goes on, every item comes through in order, and
// drain() returns with all of them worked on.
TEST(OrderedStage, HoldsItsProducerBackWhileSlowAndKeepsEveryItemInOrder)
{
    constexpr std::size_t kCapacity = 3;
    constexpr int kItems = 40;
    OrderedStageGate gate;
    std::promise<void> firstTaken;
    std::vector<int> worked;   // written by the stage's thread only, read after drain()
    OrderedStage<int> stage(kCapacity, [&](int& item) {
        if (item == 0) {
            firstTaken.set_value();
            gate.wait();
        }
        worked.push_back(item);
    });

    std::atomic<int> pushed = 0;
    std::promise<void> atTheBound;
    std::thread producer([&] {
        for (int item = 0; item < kItems; ++item) {
            if (item == static_cast<int>(kCapacity) + 1)
                atTheBound.set_value();   // about to hand over one more than there is room for
            stage.push(item);
            ++pushed;
        }
    });
    firstTaken.get_future().wait();
    atTheBound.get_future().wait();
    // Item 0 is in hand and kCapacity wait: the next push cannot have returned.
    EXPECT_EQ(pushed.load(), static_cast<int>(kCapacity) + 1);
    gate.openIt();
    producer.join();
    stage.drain();

    std::vector<int> expected(kItems);
    for (int item = 0; item < kItems; ++item)
        expected[item] = item;
    EXPECT_EQ(worked, expected);
}
