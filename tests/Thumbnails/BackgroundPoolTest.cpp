/*
 * Checks which thread pool each kind of work runs on, and at which priority. Jobs report from
 * inside their own thread, either directly or through a continuation on the same thread, and the
 * test then compares the pools that claim that thread. The media generators are started while the
 * pool is held, so that the continuation is in place before the job can finish.
 */
#include "Support/BackgroundPool.h"
#include "Support/DeferredWork.h"
#include "Support/UsableProcessors.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"
#include "Thumbnails/ThumbnailGenerator.h"
#include "Thumbnails/WaveformGenerator.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/HeldPool.h"
#include "TestSupport/TempDir.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Where {
    bool background = false;
    bool global = false;
};

// Runs after the job on the thread that ran it.
template <class T>
QFuture<Where> whereItRan(QFuture<T> job)
{
    // Sync runs the continuation on the thread that finishes the job; attached to a job already
    // done, it would run on the caller's thread and report neither pool.
    return job.then(QtFuture::Launch::Sync, [](const T&) {
        return Where{backgroundPool().contains(QThread::currentThread()),
                     QThreadPool::globalInstance()->contains(QThread::currentThread())};
    });
}

TEST(BackgroundPool, LeavesACoreForTheWindow)
{
    // One processor is left free: 8 usable ones give 7 threads, and a single one still gives 1.
    EXPECT_EQ(backgroundPool().maxThreadCount(), std::max(1, usableProcessors() - 1));
    EXPECT_NE(&backgroundPool(), QThreadPool::globalInstance());
}

TEST(BackgroundPool, LowPriorityWorkRunsOnItsOwnLoweredThreads)
{
    EXPECT_NE(&lowPriorityPool(), &backgroundPool());
    EXPECT_LE(lowPriorityPool().maxThreadCount(), 2);
    struct Ran {
        bool lowPool = false;
        bool background = false;
        int nice = 0;
    };
    const auto job = [] {
        errno = 0;
        // Linux keeps the nice value per thread, so the thread's own id is asked about rather than
        // the process.
        return Ran{lowPriorityPool().contains(QThread::currentThread()), backgroundPool().contains(QThread::currentThread()),
                   ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)))};
    };
    // Repeated because a reused thread must stay at 10 and not be lowered once more by each job.
    for (int i = 0; i < 3; ++i) {
        const Ran low = DeferredWork::runAtLowPriority(job).result();
        EXPECT_TRUE(low.lowPool);
        EXPECT_FALSE(low.background);
        EXPECT_EQ(low.nice, 10) << "a job after the first finds its thread lowered already";
    }
    const Ran normal = DeferredWork::run(job).result();
    EXPECT_TRUE(normal.background);
    EXPECT_EQ(normal.nice, ::getpriority(PRIO_PROCESS, 0)) << "the background pool keeps the program's priority";
}

TEST(BackgroundPool, MediaJobsRunOnItAndNeverOnTheGlobalPool)
{
    TempDir dir;
    const fs::path movie = dir.path() / "movie.mp4";
    ASSERT_TRUE(makeFrameIndexMovie(movie));
    // Wrapped in functions so that no generator starts before the loop has taken hold of the pool.
    const std::vector<std::pair<const char*, std::function<QFuture<Where>()>>> jobs{
        {"filmstrip", [&] { return whereItRan(ClipThumbnailStripGenerator::generate(movie, dir.path() / "strip", 3)); }},
        {"poster", [&] { return whereItRan(ThumbnailGenerator::generate(movie, 0.5, QSize(160, 90), dir.path() / "poster.jpg")); }},
        {"waveform", [&] { return whereItRan(WaveformGenerator::generate(movie, dir.path() / "wave.png", 128, Qt::white)); }},
        {"peaks", [&] { return whereItRan(WaveformGenerator::peaks(movie, 128)); }},
    };
    for (const auto& [name, start] : jobs) {
        HeldPool held;
        ASSERT_TRUE(held.held()) << name;
        QFuture<Where> where = start();
        held.release();
        EXPECT_TRUE(where.result().background) << name;
        EXPECT_FALSE(where.result().global) << name;
    }
}

} // namespace
