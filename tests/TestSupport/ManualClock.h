/*
 * Keeps test time as one offset that feeds both the steady and the calendar reading, so the two
 * move together. schedule() queues an entry shared with the returned handle, and destroying that
 * handle disarms it. advance() steps the offset from one due time to the next and runs the entries
 * still armed. Nothing is locked, so scheduling, cancelling and advancing belong on one thread.
 */
#pragma once

#include "Support/AppClock.h"

#include <algorithm>
#include <memory>
#include <vector>

// A clock that moves only when the test advances it; due actions run inside advance(),
// in the order of their due times.
class ManualClock final : public AppClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::time_point{} + elapsed_; }
    Date date() const override { return kDateOrigin + std::chrono::duration_cast<Date::duration>(elapsed_); }

    std::unique_ptr<Scheduled> schedule(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        // A negative delay counts as zero; even then the action waits for the next advance(), for
        // which advance(0) is enough.
        auto entry = std::make_shared<Entry>(Entry{elapsed_ + std::max(delay, std::chrono::milliseconds{0}), sequence_++,
                                                   std::move(action)});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::nanoseconds target = elapsed_ + by;
        while (true) {
            // Repeated each round because an action may cancel others or schedule new ones, and a
            // new one due by `target` still runs in this call.
            std::erase_if(entries_, [](const std::shared_ptr<Entry>& entry) { return !entry->armed; });
            auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            if (next == entries_.end() || (*next)->due > target)
                break;
            std::shared_ptr<Entry> entry = *next;
            // The action sees its own due time: with one due at 30 ms, advance(100 ms) runs it at
            // 30.
            elapsed_ = std::max(elapsed_, entry->due);
            entry->armed = false;
            entry->action();
        }
        elapsed_ = target;
    }

    // Actions scheduled and neither run nor cancelled yet.
    std::size_t pendingCount() const
    {
        return std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return entry->armed; });
    }

    static constexpr Date kDateOrigin = Date{} + std::chrono::seconds{1'700'000'000};

private:
    struct Entry {
        std::chrono::nanoseconds due;
        std::uint64_t order;
        std::function<void()> action;
        bool armed = true;
    };
    struct Handle final : Scheduled {
        explicit Handle(std::shared_ptr<Entry> entry) : entry(std::move(entry)) {}
        ~Handle() override { entry->armed = false; }
        std::shared_ptr<Entry> entry;
    };

    std::chrono::nanoseconds elapsed_{0};
    std::uint64_t sequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};
