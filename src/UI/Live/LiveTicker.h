#pragma once

#include "Support/AppClock.h"

#include <chrono>
#include <functional>
#include <memory>

// A repeating tick on a AppClock: after start(), every `period` from the previous tick
// until stop(), each tick handed its date.
class LiveTicker {
public:
    using Tick = std::function<void(AppClock::Date)>;

    LiveTicker(AppClock& clock, std::chrono::milliseconds period, Tick tick);

    // (Re)starts: the first tick comes one period from now.
    void start();
    void stop();
    bool isRunning() const { return next_ != nullptr; }

private:
    void arm();

    AppClock& clock_;
    std::chrono::milliseconds period_;
    Tick tick_;
    std::unique_ptr<AppClock::Scheduled> next_;
};
