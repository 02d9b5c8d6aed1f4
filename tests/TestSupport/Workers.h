#pragma once

#include "Support/BackgroundPool.h"

#include <QThreadPool>

// Waits until no worker of the program's three pools runs a job; a job on one may start one
// on another, so all are asked again until all are idle.
inline void waitForWorkers()
{
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        backgroundPool().waitForDone();
        lowPriorityPool().waitForDone();
    }
}
