#pragma once

#include "Support/BackgroundPool.h"

#include <QFuture>

#include <type_traits>
#include <utility>

// Work that can wait (thumbnails, filmstrips, waveforms) is held back while a recording
// runs, so that grabbing and encoding have the processor to themselves; it runs once the
// last hold is let go. Work not begun yet is not handed to the pool meanwhile; work under
// way pauses at its next step (pauseWhileHeld), its pool thread asleep.
namespace DeferredWork {

// Holds the work back for as long as it lives. Holds are counted.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(Hold&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    bool held_ = true;
};

bool isHeld();
// Called between the steps of long work. On a thread of the background pool, waits while
// a hold lives, the thread's place in the pool given back meanwhile (so other jobs there,
// such as a recording's own preparation, still start); returns at once anywhere else, so
// that work called directly never stalls its caller.
void pauseWhileHeld();
// Threads waiting in pauseWhileHeld() now.
int pausedCount();
// Finished at once when nothing holds the work back, else once the last hold goes.
QFuture<void> whenFree();

// `work` (no arguments) on the background pool, once nothing holds it back.
template <class F>
auto run(F&& work) -> QFuture<std::invoke_result_t<F>>
{
    return whenFree().then(&backgroundPool(), std::forward<F>(work));
}

// The same on the low-priority pool, for work that only fills in what is not on screen yet.
template <class F>
auto runAtLowPriority(F&& work) -> QFuture<std::invoke_result_t<F>>
{
    return whenFree().then(&lowPriorityPool(), [work = std::forward<F>(work)]() mutable {
        lowerCurrentThreadPriority();
        return work();
    });
}

}   // namespace DeferredWork
