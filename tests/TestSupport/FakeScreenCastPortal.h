#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <memory>

// A D-Bus session bus of the test's own (a dbus-daemon it starts and stops), which
// activates no service: only what the test puts on it is there.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool isRunning() const { return !address_.isEmpty(); }
    // A new connection to the bus under a name unique in this process.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

// The desktop's screen-sharing portal as a fake on a bus: it speaks the real protocol
// (request objects answered by a Response signal) and answers Start as told. It serves on
// the thread that owns its connection, so the client must call from another thread.
class FakeScreenCastPortal : public QDBusVirtualObject {
public:
    // `startAnswer`: 0 granted, 1 cancelled by the user, 2 refused.
    explicit FakeScreenCastPortal(QDBusConnection bus, uint startAnswer = 0);
    ~FakeScreenCastPortal() override;
    bool isServing() const { return serving_; }

    uint startAnswer = 0;
    // AvailableCursorModes: hidden and embedded, as the wlroots portal; 7 adds metadata.
    uint cursorModes = 3;
    // The cursor_mode of each SelectSources, in order.
    QList<uint> cursorModesAsked;
    // The restore token of each SelectSources ("" when none was given), in order.
    QStringList restoreTokensGiven;
    int startsAnswered = 0;
    int sessionsClosed = 0;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void answerRequest(const QDBusMessage& call, uint response, const QVariantMap& results);

    QDBusConnection bus_;
    bool serving_ = false;
};
