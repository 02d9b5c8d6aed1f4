#pragma once

#include <chrono>
#include <cstdint>

// The ticks of a stream's frame thread on the steady clock, at a fixed rate. A tick that
// comes a little late is made up at once; when the thread falls further behind, the ticks
// it missed are skipped (and counted by the caller), never made up later.
class FrameClock {
public:
    explicit FrameClock(int framesPerSecond);

    // Sleeps until the next tick is due; returns the time it woke.
    std::chrono::steady_clock::time_point waitForTick() const;
    // Moves on to the next tick; returns how many ticks were skipped to catch up.
    std::uint64_t advance();

private:
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point tick_;
};
