#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class AppState;

// What the application does around its windows: at launch it loads the stored sign-in
// token; links of the product's scheme (the browser's sign-in redirect) go to the online
// client; each activation refreshes the background services. Main thread only.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // The online client's two entry points; both return at once and report nothing here.
    struct OnlineClient {
        std::function<void()> loadStoredToken;
        std::function<void(const QString& rawURL)> handleCallback;
    };
    // VelnorOnlineClient::shared().
    static OnlineClient sharedOnlineClient();

    // Follows the application's activation from here on.
    AppLifecycle(AppState& state, OnlineClient client, QObject* parent = nullptr);

    // Queues the token load behind what the event loop already holds.
    void launchFinished();
    // Each raw text whose scheme is exactly "velnor-screen" goes to the online client,
    // unchanged and in order; anything else is ignored without a message.
    void open(const QStringList& rawURLs);
    void becameActive();

    // The text begins with the scheme "velnor-screen" and its colon (case-sensitive).
    static bool isCallbackURL(QStringView rawURL);

private:
    AppState& state_;
    OnlineClient client_;
};
