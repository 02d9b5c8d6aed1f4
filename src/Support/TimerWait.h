#pragma once

#include "Support/AppClock.h"

#include <chrono>
#include <coroutine>
#include <memory>

// co_await TimerWait{clock, delay}: suspends the coroutine until `delay` has passed on
// `clock`, whose action resumes it on the main thread. A clock that a test moves by hand
// resumes it inside its own advance.
class TimerWait {
public:
    TimerWait(AppClock& clock, std::chrono::milliseconds delay) : clock_(clock), delay_(delay) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        scheduled_ = clock_.schedule(delay_, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    AppClock& clock_;
    std::chrono::milliseconds delay_;
    std::shared_ptr<AppClock::Scheduled> scheduled_;   // kept while the coroutine waits
};
