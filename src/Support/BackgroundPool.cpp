/*
 * Provides two shared thread pools, each made on first use under a lock and owned by the
 * application object, and a way for a thread to lower its own priority. The QPointer turns null
 * when the application deletes its pool, so a later call makes a new one.
 */
#include "Support/BackgroundPool.h"

#include "Support/UsableProcessors.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <sys/resource.h>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

QThreadPool& backgroundPool()
{
    static std::mutex guard;
    static QPointer<QThreadPool> pool;
    const std::lock_guard lock(guard);
    if (!pool) {
        // Owned by the application, as the global pool is: it waits for its jobs when the
        // application goes, before the objects they use are gone.
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setObjectName(QStringLiteral("background"));
        // Leaves one processor free: 8 usable give 7 threads, and 1 still gives 1.
        made->setMaxThreadCount(std::max(1, usableProcessors() - 1));
        pool = made;
    }
    return *pool;
}

QThreadPool& lowPriorityPool()
{
    static std::mutex guard;
    static QPointer<QThreadPool> pool;
    const std::lock_guard lock(guard);
    if (!pool) {
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setObjectName(QStringLiteral("low-priority"));
        // A quarter of the processors, kept between 1 and 2: 2 give 1, 16 give 2.
        made->setMaxThreadCount(std::clamp(usableProcessors() / 4, 1, 2));
        pool = made;
    }
    return *pool;
}

void lowerCurrentThreadPriority()
{
    constexpr int kNice = 10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority() may return -1 as a real nice value, so only errno, cleared beforehand, tells a
    // failure apart.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < kNice)
        ::setpriority(PRIO_PROCESS, thread, kNice);
}
