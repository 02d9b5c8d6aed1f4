/*
 * Paces a loop that calls waitForTick() and advance() in turn; due times move by whole intervals,
 * so late wake-ups do not add up.
 */
#include "Capture/FrameClock.h"

#include <thread>

using namespace std::chrono;

namespace {

// Ticks the frame thread may fall behind before it skips them.
constexpr int kMaxLagTicks = 3;

}   // namespace

FrameClock::FrameClock(int framesPerSecond)
    : interval_(duration_cast<steady_clock::duration>(nanoseconds(1000000000 / framesPerSecond))),
      tick_(steady_clock::now())
{
}

steady_clock::time_point FrameClock::waitForTick() const
{
    std::this_thread::sleep_until(tick_);
    return steady_clock::now();
}

std::uint64_t FrameClock::advance()
{
    tick_ += interval_;
    const auto late = steady_clock::now() - tick_;
    if (late <= kMaxLagTicks * interval_)
        return 0;
    const auto missed = late / interval_;
    // At 60 ticks per second, 90 ms late skips 5 ticks, leaving one 6.7 ms overdue.
    tick_ += missed * interval_;
    return static_cast<std::uint64_t>(missed);
}
