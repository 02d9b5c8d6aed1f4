#pragma once

#include "Document/CaptionsTrack.h"
#include "Ecosystem/VelnorBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

// Stands in for the bridge's caption generation: every call waits until the test answers
// it (with a track or a thrown error), and the answer goes on at once, inside answer() or
// fail(), so a test sees its effect on the next line. progress() tells the caller how far a
// call has come. A stop requested by the caller ends the call as the bridge does, with an
// empty track, in a later turn of the event loop (ended() says when). With `bridge` set,
// calls go to it.
class FakeCaptionGenerator {
public:
    VelnorBridge* bridge = nullptr;

    QCoro::Task<CaptionsTrack> operator()(std::filesystem::path media, std::stop_token stop,
                                          std::function<void(double)> progress)
    {
        if (bridge)
            co_return co_await bridge->generateCaptions(std::move(media), std::nullopt, true, std::move(stop),
                                                        std::move(progress));
        auto call = std::make_shared<Call>();
        call->media = media;
        call->stop = stop;
        call->progress = std::move(progress);
        calls_.push_back(call);
        // Never inside the caller's request for the stop: the bridge answers on a later turn too.
        call->onStop.emplace(stop, [weak = std::weak_ptr<Call>(call)] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
                if (const std::shared_ptr<Call> stopped = weak.lock(); stopped && !stopped->answered)
                    resume(*stopped, CaptionsTrack{{}, CaptionsStyle::standard()});
            }, Qt::QueuedConnection);
        });
        co_await Gate{call.get()};
        call->ended = true;
        if (call->error)
            throw std::runtime_error(*call->error);
        co_return *call->answer;
    }

    std::size_t callCount() const { return calls_.size(); }
    const std::filesystem::path& media(std::size_t call) const { return calls_.at(call)->media; }
    bool stopRequested(std::size_t call) const { return calls_.at(call)->stop.stop_requested(); }
    // The call has given its answer (or thrown) to the caller.
    bool ended(std::size_t call) const { return calls_.at(call)->ended; }

    void progress(std::size_t call, double fraction) { calls_.at(call)->progress(fraction); }
    void answer(std::size_t call, CaptionsTrack track) { resume(*calls_.at(call), std::move(track)); }
    void fail(std::size_t call, std::string message)
    {
        calls_.at(call)->error = std::move(message);
        resume(*calls_.at(call), std::nullopt);
    }

private:
    struct Call {
        std::filesystem::path media;
        std::stop_token stop;
        std::function<void(double)> progress;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        std::coroutine_handle<> waiter;
        bool answered = false;
        bool ended = false;
        std::optional<CaptionsTrack> answer;
        std::optional<std::string> error;
    };
    // Holds no share of the call: the compiler may destroy a co_await operand more than once.
    struct Gate {
        Call* call;
        bool await_ready() const { return call->answered; }
        void await_suspend(std::coroutine_handle<> waiter) { call->waiter = waiter; }
        void await_resume() const {}
    };

    static void resume(Call& call, std::optional<CaptionsTrack> answer)
    {
        if (call.answered)
            return;
        call.answered = true;
        call.answer = std::move(answer);
        if (std::coroutine_handle<> waiter = std::exchange(call.waiter, {}))
            waiter.resume();
    }

    std::vector<std::shared_ptr<Call>> calls_;
};
