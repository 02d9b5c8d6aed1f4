#pragma once

#include "Support/AppClock.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class AppState;

// How the application ends, whichever way the user asks (the window's close button, Quit,
// the update sheet's Quit, a termination signal): the open project's pending change is
// written at once; a recording that runs or counts down is stopped first, and the clip
// that stop adds is written too; then the event loop is ended.
//
// A stop that hangs is cut off after stopTimeout with one log line; the process then ends
// while the stop still runs (wasForced()), and what it had not finished is abandoned.
// Exactly one termination follows a request; requests while one is under way, or after
// the termination, are ignored. Main thread only.
class QuitSequence : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds stopTimeout{8};
    using StopCapture = std::function<QCoro::Task<void>()>;

    // `state` may be null: nothing to save or stop. `stopCapture` stops the state's
    // recording; `terminate` ends the event loop. The watchdog runs on `clock`.
    QuitSequence(AppState* state, AppClock& clock, StopCapture stopCapture, std::function<void()> terminate,
                 QObject* parent = nullptr);
    ~QuitSequence() override;

    void request();

    // Waiting for a recording to stop.
    bool isWaiting() const { return waiting_; }
    bool hasTerminated() const { return terminated_; }
    // The watchdog ended the wait while the stop still ran.
    bool wasForced() const { return forced_; }

private:
    QCoro::Task<void> awaitStop();
    void flushPendingSave();
    void finish(bool forced);

    AppState* state_;
    AppClock& clock_;
    StopCapture stopCapture_;
    std::function<void()> terminate_;
    bool waiting_ = false;
    bool terminated_ = false;
    bool forced_ = false;
    std::unique_ptr<AppClock::Scheduled> watchdog_;   // kept, never cancelled, until it fires or this goes
};
