#pragma once

#include "Network/Route.h"

#include <QCoreApplication>
#include <QFuture>

#include <type_traits>
#include <utility>

// Runs `answer` on the main thread once the application's `future` has finished, with its
// value (nothing for a void future). A future cancelled because the application went away
// before it finished is answered 503 "App not available". The call stays open until then:
// the server sets no time limit.
template <class T, class Answer>
void answerWhenDone(QFuture<T> future, const RouteCall& call, Answer answer)
{
    QObject* mainThread = QCoreApplication::instance();
    auto continued = [&] {
        if constexpr (std::is_void_v<T>)
            return future.then(mainThread, [answer = std::move(answer)] { answer(); });
        else
            return future.then(mainThread, [answer = std::move(answer)](T value) { answer(std::move(value)); });
    }();
    continued.onCanceled(mainThread, [call] { call.respondError(503, "App not available"); });
}
