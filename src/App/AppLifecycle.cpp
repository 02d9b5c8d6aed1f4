/*
 * Connects application events to the root state and the online client: activation leads to the
 * start-up services, launch to a queued token load, and opened links pass a prefix test before the
 * client gets them.
 */
#include "App/AppLifecycle.h"

#include "App/AppState.h"
#include "Ecosystem/VelnorOnlineClient.h"

#include <QGuiApplication>
#include <QPointer>

AppLifecycle::OnlineClient AppLifecycle::sharedOnlineClient()
{
    return {[] { VelnorOnlineClient::shared().loadStoredToken(); },
            [](const QString& rawURL) { VelnorOnlineClient::shared().handleCallback(rawURL); }};
}

AppLifecycle::AppLifecycle(AppState& state, OnlineClient client, QObject* parent)
    : QObject(parent), state_(state), client_(std::move(client))
{
    // Under a plain QCoreApplication the cast gives null and nothing is connected; becameActive()
    // then runs only when called directly.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                becameActive();
        });
    }
}

void AppLifecycle::launchFinished()
{
    QMetaObject::invokeMethod(this, [this] { client_.loadStoredToken(); }, Qt::QueuedConnection);
}

void AppLifecycle::open(const QStringList& rawURLs)
{
    for (const QString& rawURL : rawURLs) {
        if (isCallbackURL(rawURL))
            client_.handleCallback(rawURL);
    }
}

void AppLifecycle::becameActive() { state_.runStartupServices(); }

// "velnor-screen:x" passes; "Velnor-Screen:x" and "velnor-screens:x" do not.
bool AppLifecycle::isCallbackURL(QStringView rawURL) { return rawURL.startsWith(u"velnor-screen:"); }
