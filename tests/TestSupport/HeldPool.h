#pragma once

#include "Support/BackgroundPool.h"

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

// Every thread of the background pool held until release(), so a job started meanwhile is
// still queued when a continuation is attached to it.
class HeldPool {
public:
    HeldPool()
    {
        for (int i = 0; i < backgroundPool().maxThreadCount(); ++i) {
            holders_.push_back(QtConcurrent::run(&backgroundPool(), [this] {
                started_.release();
                gate_.acquire();
            }));
        }
        started_.acquire(backgroundPool().maxThreadCount());
    }
    ~HeldPool() { release(); }
    void release()
    {
        gate_.release(static_cast<int>(holders_.size()) - released_);
        released_ = static_cast<int>(holders_.size());
        for (QFuture<void>& each : holders_)
            each.waitForFinished();
    }

private:
    QSemaphore started_;
    QSemaphore gate_;
    int released_ = 0;
    std::vector<QFuture<void>> holders_;
};
