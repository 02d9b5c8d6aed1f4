#pragma once

#include "Support/BackgroundPool.h"

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

// Every thread of a pool (the background pool unless told) held until release(), so a job
// started meanwhile is still queued when a continuation is attached to it. The holders are
// waited for before the pool is given back, so none outlives what it waits on.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool = backgroundPool())
    {
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            holders_.push_back(QtConcurrent::run(&pool, [this] {
                started_.release();
                gate_.acquire();
            }));
        }
        // Bounded, so that a thread kept by a job of someone else's shows as a failure of
        // the test rather than a hang until the runner's limit.
        held_ = started_.tryAcquire(threads, 60'000);
        if (!held_)
            release();
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // False when not every thread came free within a minute; the pool is given back then.
    bool held() const { return held_; }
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
    bool held_ = false;
    std::vector<QFuture<void>> holders_;
};
