#pragma once

#include <QObject>
#include <QStringList>

// The desktop file manager's D-Bus face on the test session bus: it owns
// org.freedesktop.FileManager1 while it exists and records every ShowItems call.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    FakeFileManager();
    ~FakeFileManager() override;
    bool isRegistered() const { return registered_; }

    QList<QStringList> shown;   // the URIs of each call

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

signals:
    void itemsShown();

private:
    bool registered_ = false;
};

// Receives the file URLs the desktop would open (QDesktopServices) while it exists.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls();
    ~OpenedUrls() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);

signals:
    void opened();
};
