#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The application's clock: a steady clock for intervals (debounce, throttle, meter rate),
// the wall clock for dates shown to the user, and one-shot actions on the main thread.
// Tests give a clock they advance by hand.
class AppClock {
public:
    using Date = std::chrono::system_clock::time_point;

    // A scheduled action; destroying the handle cancels it if it has not run yet.
    class Scheduled {
    public:
        virtual ~Scheduled() = default;
    };

    virtual ~AppClock() = default;

    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual Date date() const = 0;
    // Runs `action` once on the main thread after `delay` (a negative delay counts as 0),
    // unless the returned handle is destroyed first.
    [[nodiscard]] virtual std::unique_ptr<Scheduled> schedule(std::chrono::milliseconds delay,
                                                             std::function<void()> action) = 0;

    // The system clocks with timers of the main thread's event loop.
    static AppClock& system();
};
