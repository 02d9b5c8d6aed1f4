#pragma once

#include "Support/BackgroundPool.h"

#include <QThreadPool>

// Waits until no worker of the program's two pools runs a job; a job on one may start one
// on the other, so both are asked again until both are idle.
inline void waitForWorkers()
{
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        backgroundPool().waitForDone();
    }
}
