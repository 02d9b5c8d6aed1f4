#include "App/AppLifecycle.h"
#include "App/AppEnvironment.h"
#include "App/AppState.h"
#include "App/QuitSequence.h"
#include "App/SingleInstance.h"
#include "App/TerminationSignals.h"
#include "Document/BundlePreviewPainter.h"
#include "Network/LocalAPIServer.h"
#include "Support/AppClock.h"
#include "Support/LargeBlocks.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/Log.h"
#include "Support/TempFile.h"
#include "Support/Version.h"
#include "Thumbnails/BundlePreview.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "UI/Shell/ApplicationWindow.h"
#include "UI/Shell/ImportPanel.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PanelTrayIcon.h"
#include "UI/Shell/ProjectOpenDialog.h"
#include "UI/Recording/RecordingHUDPanelController.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

const Log logger{"VelnorScreen"};

// The links among the arguments (a desktop starts us with the link as %u).
QStringList callbackURLs(const QStringList& arguments)
{
    QStringList urls;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (AppLifecycle::isCallbackURL(arguments[index]))
            urls << arguments[index];
    }
    return urls;
}

void describeApplication()
{
    QApplication::setOrganizationName(QLatin1String(UserSettings::organizationName));
    QApplication::setApplicationName(QLatin1String(UserSettings::applicationName));
    QApplication::setApplicationDisplayName(QStringLiteral("Velnor Screen"));
    QApplication::setApplicationVersion(QString::fromUtf8(appVersion.data(), static_cast<qsizetype>(appVersion.size())));
    QGuiApplication::setDesktopFileName(QStringLiteral("velnor-screen"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velnor-screen")));
    // Every way out goes through the quit sequence.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The local automation server on the product's port. Tests that start the built
// application give it a port of their own (0: the system chooses): the fixed port may
// belong to another instance on the machine.
LocalAPIServerOptions apiServerOptions()
{
    LocalAPIServerOptions options;
    bool portRead = false;
    const uint port = qEnvironmentVariable("VELNOR_API_PORT").toUInt(&portRead);
    if (portRead && port <= 65535)
        options.port = static_cast<std::uint16_t>(port);
    return options;
}

// Windows on the X server named by DISPLAY are the only kind this application shows; Qt's
// own complaint without one is several lines and an abort.
bool hasX11Display()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;   // another platform chosen on purpose (tests draw offscreen)
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    returnLargeBlocksToTheSystem();
    if (!hasX11Display()) {
        std::fputs("velnor-screen needs an X11 session (DISPLAY is not set)\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    describeApplication();
    const QStringList urls = callbackURLs(QApplication::arguments());

    SingleInstance instance;
    if (!instance.isPrimary()) {
        // An empty message brings the running window to the front.
        if (instance.handOver(urls.isEmpty() ? QStringList{QString()} : urls))
            return EXIT_SUCCESS;
        std::fputs("velnor-screen: another instance is running but does not answer\n", stderr);
        return EXIT_FAILURE;
    }
    if (auto listening = instance.listen(); !listening)
        logger.error("Links from other processes cannot reach this one: {}", listening.error());
    // What a killed export or thumbnail write left in the user's folders.
    if (const int removed = TempFile::removeLeftovers(); removed > 0)
        logger.info("Removed {} unfinished files left by an earlier run", removed);

    // Every save draws the bundle's "preview.jpg"; the document layer itself draws nothing.
    setBundlePreviewPainter(drawBundlePreview);
    applyDarkAppearance(application);
    ExportQueuePanelController exportQueuePanel;
    AppEnvironment environment = AppEnvironment::desktop();
    environment.exportQueueController = &exportQueuePanel;
    environment.makeAutomationServer = LocalAPIServer::factory(apiServerOptions());
    environment.chooseProject = [](const QString& start) { return ProjectOpenDialog::choose(start); };
    environment.chooseImportFiles = [](MediaKind kind, const QString& start) { return ImportPanel::choose(kind, start); };
    environment.showWindow = &showApplicationWindow;
    RecordingHUDPanelController recordingHUD;
    environment.recordingHUD = &recordingHUD;
    AppState state(std::move(environment));
    QuitSequence quit(&state, AppClock::system(), [&state] { return state.recording().stopCapture(); },
                      // Not quit(): that asks the windows to close, and the main window's close is a quit request.
                      [] { QCoreApplication::exit(EXIT_SUCCESS); });
    MainWindow window(state, AppClock::system(), [&quit] { quit.request(); });
    recordingHUD.setMainWindow(&window);
    PanelTrayIcon trayIcon(state, &window);
    AppLifecycle lifecycle(state, AppLifecycle::sharedOnlineClient());
    TerminationSignals terminationSignals;

    QObject::connect(&instance, &SingleInstance::urlReceived, &lifecycle,
                     [&lifecycle](const QString& url) { lifecycle.open({url}); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    QObject::connect(&terminationSignals, &TerminationSignals::received, &quit, [&quit] { quit.request(); });

    window.show();
    lifecycle.launchFinished();
    // After the token load, which the launch has queued.
    QMetaObject::invokeMethod(&lifecycle, [&lifecycle, urls] { lifecycle.open(urls); }, Qt::QueuedConnection);

    const int status = application.exec();
    if (quit.wasForced()) {
        // A recording's stop is still running and may never return: end without waiting
        // for it in destructors.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
