/*
 * Asks the desktop's file manager over D-Bus to select a path, and opens the containing folder
 * when that cannot be done. The path is cleaned first, and the item's URL and its folder's URL
 * both come from that cleaned path. The fallback has two entry points: at once when there is no
 * session bus, and later from the reply handler when the call comes back as an error.
 */
#include "App/RevealInFileManager.h"

#include "Support/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

namespace {

const Log revealInFileManagerLog{"FileManager"};

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// "/a/b/" names b, as "/a/b" does.
std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& path)
{
    // Works on the text alone, without touching the disk. "/a/b/" keeps its final slash and so has
    // an empty filename; its parent_path is "/a/b". Without this step the folder computed for
    // "/a/b/" would be the item itself.
    const std::filesystem::path normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

void openFolder(const QUrl& folder)
{
    if (!QDesktopServices::openUrl(folder))
        revealInFileManagerLog.error("Could not open the folder {}", folder.toLocalFile().toStdString());
}

} // namespace

void revealInFileManager(const std::filesystem::path& item)
{
    const std::filesystem::path shown = withoutTrailingSeparator(item);
    const QUrl folder = fileUrl(shown.parent_path());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{fileUrl(shown).toString(QUrl::FullyEncoded)} << QString();
    // The application object owns the watcher until the answer (or the bus's timeout) comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The folder is captured by value because the function has returned by the time the answer
    // comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* answered) {
        if (answered->isError()) {
            revealInFileManagerLog.debug("No file manager on the session bus ({}); opening the folder",
                         answered->error().message().toStdString());
            openFolder(folder);
        }
        // Deleted later, not here, because the watcher is still emitting this signal.
        answered->deleteLater();
    });
}
