/*
 * Works out the next transport state from the one passed in, keeping none itself, and tests two
 * players' times for drift.
 */
#include "UI/Preview/PreviewTransport.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFastest = 8;

}   // namespace

TransportState shuttle(TransportState state, ShuttleKey key)
{
    switch (key) {
    case ShuttleKey::forward:
        state.rate = state.rate <= 0 ? 1 : std::min(state.rate * 2, kFastest);
        state.playing = true;
        break;
    case ShuttleKey::reverse:
        state.rate = state.rate >= 0 ? -1 : std::max(state.rate * 2, -kFastest);
        state.playing = true;
        break;
    case ShuttleKey::pause:
        state = {0, false};
        break;
    }
    return state;
}

TransportState withPlaying(TransportState state, bool playing)
{
    state.playing = playing;
    // A nonzero rate is kept while playing, so a shuttle at 4 survives the editor's report that it
    // plays.
    if (!playing)
        state.rate = 0;
    else if (state.rate == 0)
        state.rate = 1;
    return state;
}

bool cameraNeedsSeek(double cameraSeconds, double mainSeconds)
{
    // Drift counts in both directions; exactly 0.5 is left alone.
    return std::abs(cameraSeconds - mainSeconds) > kCameraDriftLimit;
}
