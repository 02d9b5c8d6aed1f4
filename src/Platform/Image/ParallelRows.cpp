#include "Platform/Image/ParallelRows.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <vector>

namespace ImageThreads {
namespace {

std::atomic<int> configured{0};

int effectiveCount()
{
    const int count = configured.load();
    return count > 0 ? count : std::max(1, QThread::idealThreadCount());
}

QThreadPool& pool()
{
    static QThreadPool instance;
    static const bool sized = [] {
        instance.setMaxThreadCount(std::max(1, effectiveCount() - 1));
        return true;
    }();
    (void)sized;
    return instance;
}

// Bands smaller than this cost more to hand out than they save.
constexpr int kMinRowsPerBand = 16;

} // namespace

void setThreadCount(int count)
{
    configured.store(std::max(0, count));
    pool().setMaxThreadCount(std::max(1, effectiveCount() - 1));
    cv::setNumThreads(count == 1 ? 0 : effectiveCount());
}

int threadCount()
{
    return effectiveCount();
}

void forEachRowBand(int rows, const std::function<void(int begin, int end)>& work)
{
    if (rows <= 0) {
        return;
    }
    const int bands = std::clamp(rows / kMinRowsPerBand, 1, effectiveCount());
    if (bands == 1) {
        work(0, rows);
        return;
    }
    std::vector<QFuture<void>> pending;
    pending.reserve(static_cast<std::size_t>(bands - 1));
    const auto bandStart = [&](int band) { return static_cast<int>(static_cast<long>(rows) * band / bands); };
    for (int band = 1; band < bands; ++band) {
        pending.push_back(QtConcurrent::run(&pool(), [&work, begin = bandStart(band), end = bandStart(band + 1)] {
            work(begin, end);
        }));
    }
    work(0, bandStart(1));
    for (QFuture<void>& future : pending) {
        future.waitForFinished();
    }
}

} // namespace ImageThreads
