/*
 * Connects application events to the root state and the online client. Launch queues the loading
 * of the stored token, activation runs the startup services, and opened URLs reach the client if
 * their scheme matches.
 */
#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "Ecosystem/VelnorOnlineClient.h"

#include <QGuiApplication>
#include <QPointer>

AppDelegate::OnlineClient AppDelegate::sharedOnlineClient()
{
    return {[] { VelnorOnlineClient::shared().loadStoredToken(); },
            [](const QString& rawURL) { VelnorOnlineClient::shared().handleCallback(rawURL); }};
}

AppDelegate::AppDelegate(AppState& state, OnlineClient client, QObject* parent)
    : QObject(parent), state_(state), client_(std::move(client))
{
    // Without a QGuiApplication the cast gives null and activation is not followed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Queued, so the token loads from the event loop after this call has returned.
    QMetaObject::invokeMethod(this, [this] { client_.loadStoredToken(); }, Qt::QueuedConnection);
}

void AppDelegate::open(const QStringList& rawURLs)
{
    for (const QString& rawURL : rawURLs) {
        if (isCallbackURL(rawURL))
            client_.handleCallback(rawURL);
    }
}

void AppDelegate::applicationDidBecomeActive() { state_.runStartupServices(); }

// Case-sensitive: "velnor-screen:x" matches, "Velnor-Screen:x" does not.
bool AppDelegate::isCallbackURL(QStringView rawURL) { return rawURL.startsWith(u"velnor-screen:"); }
