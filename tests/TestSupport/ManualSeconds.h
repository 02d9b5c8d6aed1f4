#pragma once

#include "Platform/Media/MediaPlayer.h"

#include <QSignalSpy>

// A monotonic clock the test moves by hand, for players.
struct ManualSeconds {
    double now = 100;
    MonotonicClock clock()
    {
        return [this] { return now; };
    }
};

// Loads `movie` into `player` and waits for its open to end: whether it opened.
inline bool loadAndWait(MediaPlayer& player, const std::filesystem::path& movie)
{
    QSignalSpy finished(&player, &MediaPlayer::loadFinished);
    player.load(movie);
    return finished.wait(20000) && finished.first().at(0).toBool();
}
