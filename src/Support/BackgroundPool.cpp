#include "Support/BackgroundPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

QThreadPool& backgroundPool()
{
    static QThreadPool* const pool = [] {
        // Never deleted: its jobs may still be ending while static objects go away.
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("background"));
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return made;
    }();
    return *pool;
}
