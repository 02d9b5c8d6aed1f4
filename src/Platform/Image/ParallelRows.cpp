#include "Platform/Image/ParallelRows.h"

#include "Support/UsableProcessors.h"

#include <QThreadPool>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ImageThreads {
namespace {

std::atomic<int> configured{0};
thread_local int threadLimit = 0;   // 0: none

int effectiveCount()
{
    const int count = configured.load();
    return count > 0 ? count : usableProcessors();
}

// The threads a kernel called from this thread may use.
int countHere()
{
    const int count = effectiveCount();
    return threadLimit > 0 ? std::min(count, threadLimit) : count;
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
// The same for a light kernel (a blend, a mask): about 30 us of work, several times what
// waking a helper and its return cost on a busy machine.
constexpr long kMinPixelsPerBand = 32768;

} // namespace

void setThreadCount(int count)
{
    configured.store(std::max(0, count));
    pool().setMaxThreadCount(std::max(1, effectiveCount() - 1));
    cv::setNumThreads(count == 1 ? 0 : effectiveCount());
}

int threadCount()
{
    return countHere();
}

ThreadLimit::ThreadLimit(int count) : previous_(threadLimit)
{
    threadLimit = std::max(1, count);
}

ThreadLimit::~ThreadLimit()
{
    threadLimit = previous_;
}

namespace {

void runBands(int rows, int bands, const std::function<void(int begin, int end)>& work)
{
    if (bands == 1) {
        work(0, rows);
        return;
    }
    // Bands are taken in turn by whoever is free, the calling thread too, so a helper the
    // system has not scheduled yet holds nothing up: the caller takes its bands. A helper
    // that starts after the last band was taken finds none and leaves, never touching
    // `work`; the shared state outlives the call for it.
    struct Job {
        const std::function<void(int, int)>* work = nullptr;
        int rows = 0;
        int bands = 0;
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        void run()
        {
            int taken = 0;
            for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1), ++taken) {
                (*work)(bandStart(band), bandStart(band + 1));
            }
            if (taken > 0 && done.fetch_add(taken) + taken == bands) {
                done.notify_one();
            }
        }
        int bandStart(int band) const { return static_cast<int>(static_cast<long>(rows) * band / bands); }
    };
    const auto job = std::make_shared<Job>();
    job->work = &work;
    job->rows = rows;
    job->bands = bands;
    for (int helper = 1; helper < bands; ++helper) {
        pool().start([job] { job->run(); });
    }
    job->run();
    for (int finished = job->done.load(); finished < bands; finished = job->done.load()) {
        job->done.wait(finished);
    }
}

} // namespace

void forEachRowBand(int rows, const std::function<void(int begin, int end)>& work)
{
    if (rows > 0) {
        runBands(rows, std::clamp(rows / kMinRowsPerBand, 1, countHere()), work);
    }
}

void forEachRowBand(int rows, int rowPixels, const std::function<void(int begin, int end)>& work)
{
    if (rows > 0 && rowPixels > 0) {
        const long pixels = static_cast<long>(rows) * rowPixels;
        runBands(rows, static_cast<int>(std::clamp<long>(pixels / kMinPixelsPerBand, 1, std::min(rows, countHere()))),
                 work);
    }
}

} // namespace ImageThreads
