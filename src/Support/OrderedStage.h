#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// One stage of a pipeline: works on the items handed to it on a thread of its own, one at a
// time and in the order they were handed over, while the thread that hands them over goes
// on with the next one. At most `capacity` items wait; handing over one more waits for
// room, so a slow stage holds its producer back instead of dropping anything. The work runs
// outside the stage's lock: it may take locks of its own, under which others may call into
// the stage.
template <typename Item>
class OrderedStage {
public:
    OrderedStage(std::size_t capacity, std::function<void(Item&)> work)
        : capacity_(capacity > 0 ? capacity : 1), work_(std::move(work)), thread_([this] { run(); })
    {
    }
    // Items still waiting are dropped; the one being worked on is finished.
    ~OrderedStage()
    {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    OrderedStage(const OrderedStage&) = delete;
    OrderedStage& operator=(const OrderedStage&) = delete;

    // Waits while `capacity` items wait.
    void push(Item item)
    {
        {
            std::unique_lock lock(lock_);
            changed_.wait(lock, [&] { return waiting_.size() < capacity_; });
            waiting_.push_back(std::move(item));
        }
        changed_.notify_all();
    }

    // Returns once every item handed over has been worked on: what the work did is then
    // seen by the caller.
    void drain()
    {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] { return waiting_.empty() && !working_; });
    }

private:
    void run()
    {
        std::unique_lock lock(lock_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
            if (stop_)
                return;
            Item item = std::move(waiting_.front());
            waiting_.pop_front();
            working_ = true;
            lock.unlock();
            changed_.notify_all();   // room for the producer
            work_(item);
            lock.lock();
            working_ = false;
            changed_.notify_all();   // done, for drain()
        }
    }

    const std::size_t capacity_;
    std::function<void(Item&)> work_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> waiting_;
    bool working_ = false;
    bool stop_ = false;
    std::thread thread_;   // last: it starts once the rest is made
};
