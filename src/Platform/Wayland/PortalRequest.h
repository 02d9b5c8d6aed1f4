#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// The answer to one portal request: 0 granted, 1 cancelled by the user, 2 ended otherwise.
struct PortalResponse {
    uint code = 2;
    QVariantMap results;
};

// Waits for the Response signal of one portal request object, subscribed before the
// request is made so the answer cannot be missed.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QDBusConnection bus, const QString& handleToken);
    ~PortalRequest() override;

    // Also follows the path the portal actually returned, when it is not the expected one.
    void follow(const QString& requestPath);
    // Runs this thread's event loop until the answer comes; none when the portal does not
    // answer (it went away) within a generous wait for the user.
    std::optional<PortalResponse> wait();

private slots:
    void onResponse(uint response, const QVariantMap& results);

signals:
    void answered();

private:
    void subscribe(const QString& path);
    void unsubscribe(const QString& path);

    QDBusConnection bus_;
    QStringList paths_;
    std::optional<PortalResponse> response_;
};
