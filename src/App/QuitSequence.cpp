/*
 * Ends the application once, after saving and, if needed, stopping a recording. Without a
 * recording request() goes straight to finish(); otherwise the awaited stop and the watchdog race,
 * and terminated_ makes the loser do nothing.
 */
#include "App/QuitSequence.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <QPointer>

namespace {

const Log quitSequenceLog{"QuitSequence"};

} // namespace

QuitSequence::QuitSequence(AppState* state, AppClock& clock, StopCapture stopCapture, std::function<void()> terminate,
                           QObject* parent)
    : QObject(parent)
    , state_(state)
    , clock_(clock)
    , stopCapture_(std::move(stopCapture))
    , terminate_(std::move(terminate))
{
}

QuitSequence::~QuitSequence() = default;

void QuitSequence::request()
{
    if (waiting_ || terminated_)
        return;
    if (state_ == nullptr) {
        finish(false);
        return;
    }
    flushPendingSave();
    if (!state_->recording().isRecording()) {
        finish(false);
        return;
    }
    // Set before the stop starts: a stop that completes at once runs finish() inside awaitStop(),
    // and finish() writes the new clip only while waiting_ holds.
    waiting_ = true;
    watchdog_ = clock_.schedule(stopTimeout, [this] {
        // The timer is not cancelled, so it can still fire after a normal stop.
        if (terminated_)
            return;
        quitSequenceLog.info("stopCapture exceeded 8s timeout — force-replying");
        finish(true);
    });
    awaitStop();
}

QCoro::Task<void> QuitSequence::awaitStop()
{
    // This object may be destroyed during the wait; self is then null.
    QPointer<QuitSequence> self(this);
    co_await stopCapture_();
    if (self && !self->terminated_)
        self->finish(false);
}

void QuitSequence::flushPendingSave()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_->currentBundle();
    if (!bundle)
        return;
    // Quitting goes on whatever happens.
    if (auto flushed = bundle->flushPendingSave(); !flushed)
        quitSequenceLog.info("Could not write the project before quitting: {}", flushed.error().description());
}

void QuitSequence::finish(bool forced)
{
    // A recording's stop appends its clip with a throttled save: written now, before the
    // process ends, not left to a timer that will never fire.
    if (state_ != nullptr && waiting_)
        flushPendingSave();
    waiting_ = false;
    // Set before terminate_() so that a request() made from inside it is ignored.
    terminated_ = true;
    forced_ = forced;
    terminate_();
}
