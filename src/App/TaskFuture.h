#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>
#include <utility>

// The future of a coroutine task started on the main thread: it completes where the task
// ends, with the task's value. The task runs on whether or not the future is kept.
template <class T>
QFuture<T> futureOfTask(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // The task and the promise live in the coroutine's frame until it ends.
    (void)[](QCoro::Task<T> running, std::shared_ptr<QPromise<T>> done) -> QCoro::Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            T value = co_await running;
            done->addResult(std::move(value));
        }
        done->finish();
    }(std::move(task), promise);
    return future;
}
