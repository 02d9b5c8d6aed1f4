#pragma once

#include "TestSupport/GuiApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

// Runs the event loop until `done()` holds, waking on each event (never a fixed sleep).
// False when it still does not hold after `limit`, a bound for failures only.
template <class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds{30})
{
    const QDeadlineTimer deadline(limit);
    QTimer wake;   // so that the deadline is looked at while nothing else happens
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
