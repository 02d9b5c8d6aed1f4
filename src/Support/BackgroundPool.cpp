#include "Support/BackgroundPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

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
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        pool = made;
    }
    return *pool;
}
