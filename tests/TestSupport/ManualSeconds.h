#pragma once

#include "Platform/Media/MediaPlayer.h"

// A monotonic clock the test moves by hand, for players.
struct ManualSeconds {
    double now = 100;
    MonotonicClock clock()
    {
        return [this] { return now; };
    }
};
