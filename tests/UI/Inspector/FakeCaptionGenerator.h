#pragma once

#include "Document/CaptionsTrack.h"
#include "Ecosystem/VelnorBridge.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Stands in for the bridge's caption generation: every call waits until the test answers
// it (with a track or a thrown error), and the answer goes on at once, inside answer() or
// fail(), so a test sees its effect on the next line. With `bridge` set, calls go to it.
class FakeCaptionGenerator {
public:
    VelnorBridge* bridge = nullptr;

    QCoro::Task<CaptionsTrack> operator()(std::filesystem::path media)
    {
        if (bridge)
            co_return co_await bridge->generateCaptions(std::move(media));
        auto call = std::make_shared<Call>();
        call->media = media;
        calls_.push_back(call);
        co_await Gate{call.get()};
        if (call->error)
            throw std::runtime_error(*call->error);
        co_return *call->answer;
    }

    std::size_t callCount() const { return calls_.size(); }
    const std::filesystem::path& media(std::size_t call) const { return calls_.at(call)->media; }

    void answer(std::size_t call, CaptionsTrack track)
    {
        calls_.at(call)->answer = std::move(track);
        resume(call);
    }
    void fail(std::size_t call, std::string message)
    {
        calls_.at(call)->error = std::move(message);
        resume(call);
    }

private:
    struct Call {
        std::filesystem::path media;
        std::coroutine_handle<> waiter;
        bool answered = false;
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

    void resume(std::size_t index)
    {
        Call& call = *calls_.at(index);
        call.answered = true;
        if (std::coroutine_handle<> waiter = std::exchange(call.waiter, {}))
            waiter.resume();
    }

    std::vector<std::shared_ptr<Call>> calls_;
};
