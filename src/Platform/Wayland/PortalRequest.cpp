/*
 * Turns a portal's asynchronous Response signal into a blocking wait. The constructor subscribes
 * to the path worked out from the bus name and token, follow() adds a second path if needed, and
 * onResponse() stores the answer that wait() hands back. Build the object before the D-Bus call
 * and wait on it afterwards.
 */
#include "Platform/Wayland/PortalRequest.h"

#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The desktop's chooser waits for the user; a portal that never answers is given up on
// only after this long (or at once when it leaves the bus).
constexpr int kAnswerLimitMs = 10 * 60 * 1000;

// A connection named :1.42 with token abc7 gives
// /org/freedesktop/portal/desktop/request/1_42/abc7.
QString expectedRequestPath(const QDBusConnection& bus, const QString& handleToken)
{
    QString sender = bus.baseService();
    sender.remove(0, 1);   // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
}

}   // namespace

PortalRequest::PortalRequest(QDBusConnection bus, const QString& handleToken) : bus_(std::move(bus))
{
    subscribe(expectedRequestPath(bus_, handleToken));
}

PortalRequest::~PortalRequest()
{
    for (const QString& path : std::as_const(paths_))
        unsubscribe(path);
}

void PortalRequest::follow(const QString& requestPath)
{
    if (!paths_.contains(requestPath))
        subscribe(requestPath);
}

void PortalRequest::subscribe(const QString& path)
{
    paths_.append(path);
    // The slot is found by this string, so it must change together with onResponse() and
    // unsubscribe().
    bus_.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unsubscribe(const QString& path)
{
    bus_.disconnect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    // The first answer stands, even if another signal arrives on a second path.
    if (response_)
        return;
    response_ = PortalResponse{response, results};
    emit answered();
}

std::optional<PortalResponse> PortalRequest::wait()
{
    // quit() does nothing before exec(), so an answer that is already stored must not enter the
    // loop.
    if (response_)
        return response_;
    QEventLoop loop;
    connect(this, &PortalRequest::answered, &loop, &QEventLoop::quit);
    QDBusServiceWatcher watcher(kPortalService, bus_, QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kAnswerLimitMs);
    loop.exec();
    // Still empty when the timer or the watcher ended the loop, as only onResponse() fills it.
    return response_;
}
