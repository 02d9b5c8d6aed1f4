#include "UI/Live/LiveTicker.h"

LiveTicker::LiveTicker(AppClock& clock, std::chrono::milliseconds period, Tick tick)
    : clock_(clock), period_(period), tick_(std::move(tick))
{
}

void LiveTicker::start() { arm(); }

void LiveTicker::stop() { next_.reset(); }

void LiveTicker::arm()
{
    next_ = clock_.schedule(period_, [this] {
        // Re-armed first, so that a tick that stops the ticker stays stopped.
        arm();
        tick_(clock_.date());
    });
}
