#pragma once

#include <optional>

// The preview's transport as a value: the shuttle rate and whether the clip plays.
// A stop sets the rate to 0, so playback started after any stop runs at 1. A fresh
// preview starts at rate 1 although nothing plays yet, so its first L plays at 2.
struct TransportState {
    double rate = 1;
    bool playing = false;

    friend bool operator==(const TransportState&, const TransportState&) = default;
};

enum class ShuttleKey { forward, pause, reverse };   // L, K, J

// L doubles a forward rate up to 8 (from a stop or a backward rate: 1); J the same backward;
// K stops.
TransportState shuttle(TransportState state, ShuttleKey key);
// The play state set from outside (Space, the play button, the editor): starting from rate
// 0 plays at 1; stopping sets the rate to 0.
TransportState withPlaying(TransportState state, bool playing);

// The second (camera) player is corrected only beyond this drift from the main player, so
// that normal playback never seeks it.
inline constexpr double kCameraDriftLimit = 0.5;
bool cameraNeedsSeek(double cameraSeconds, double mainSeconds);
