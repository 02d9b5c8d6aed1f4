/*
 * Stands in for the desktop twice over: one class takes ShowItems calls on the session bus, the
 * other the file URLs opened through QDesktopServices. Both store what arrives before they signal
 * it.
 */
#include "TestSupport/FakeFileManager.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QUrl>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
}

FakeFileManager::FakeFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes up before the name, so whoever sees the name can already call it; if the
    // object fails, the name stays unclaimed.
    registered_ = bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && bus.registerService(kService);
}

FakeFileManager::~FakeFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&)
{
    shown.push_back(uris);
    emit itemsShown();
}

OpenedUrls::OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }

OpenedUrls::~OpenedUrls() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

void OpenedUrls::open(const QUrl& url)
{
    urls.push_back(url);
    emit opened();
}
