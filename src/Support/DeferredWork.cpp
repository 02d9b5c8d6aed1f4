/*
 * Keeps one process-wide count of live holds under a mutex, with two ways of waiting for it to
 * reach zero. Threads already at work sleep on a condition variable; work not begun hangs on the
 * future of a promise, which the destructor of the last hold finishes.
 */
#include "Support/DeferredWork.h"

#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Gate {
    std::mutex lock;
    int holds = 0;
    int paused = 0;
    std::condition_variable freed;
    std::vector<std::shared_ptr<QPromise<void>>> waiting;
};

Gate& gate()
{
    static Gate instance;
    return instance;
}

}   // namespace

namespace DeferredWork {

Hold::Hold()
{
    std::lock_guard lock(gate().lock);
    ++gate().holds;
}

Hold::~Hold()
{
    if (!held_)
        return;
    std::vector<std::shared_ptr<QPromise<void>>> freed;
    {
        std::lock_guard lock(gate().lock);
        if (--gate().holds == 0)
            freed.swap(gate().waiting);
    }
    gate().freed.notify_all();
    // Finished outside the lock: this can run code attached to a future on this thread, and the
    // mutex is not recursive.
    for (const auto& promise : freed)
        promise->finish();
}

bool isHeld()
{
    std::lock_guard lock(gate().lock);
    return gate().holds > 0;
}

void pauseWhileHeld()
{
    QThreadPool& pool = backgroundPool();
    if (!isHeld() || !pool.contains(QThread::currentThread()))
        return;
    // Paired with reserveThread() below, which does not wait for room, so the pool may briefly
    // exceed its maximum.
    pool.releaseThread();
    {
        std::unique_lock lock(gate().lock);
        ++gate().paused;
        gate().freed.wait(lock, [] { return gate().holds == 0; });
        --gate().paused;
    }
    pool.reserveThread();
}

int pausedCount()
{
    std::lock_guard lock(gate().lock);
    return gate().paused;
}

QFuture<void> whenFree()
{
    std::lock_guard lock(gate().lock);
    if (gate().holds == 0)
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    gate().waiting.push_back(promise);
    return promise->future();
}

}   // namespace DeferredWork
