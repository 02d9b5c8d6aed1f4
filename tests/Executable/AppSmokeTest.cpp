// Starts the built velnor-screen as a desktop would, on the test X server, and talks to it
// only the way other programs can: its window, a second process with a link, a signal.
#include "Capture/CaptureEngine.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestWindows.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

const QString kApplication = QStringLiteral(VELNOR_BUILD_DIR "/bin/velnor-screen");

}  // namespace

void ensureApplicationOnX()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // Real X windows: the capture discovery reads them from the server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "test_application";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Dressed as velnor-screen dresses itself, so that this process's windows carry its class.
    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationName(QStringLiteral("VelnorScreen"));
}

namespace {

class AppSmokeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplicationOnX(); }

    AppSmokeTest()
    {
        // A user of its own: fresh settings, runtime folder and keyring-less secrets.
        std::filesystem::create_directories(home.path() / "runtime");
        std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((home.path() / "runtime").string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Never the fixed automation port: another instance on the machine may hold it.
        environment.insert(QStringLiteral("VELNOR_API_PORT"), QStringLiteral("0"));
    }

    ~AppSmokeTest() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10'000);
        }
    }

    void start(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardError, [&process, this] {
            const QString more = QString::fromUtf8(process.readAllStandardError());
            if (&process == &app)
                appOutput += more;
        });
        process.start(kApplication, arguments);
    }

    TempDir home;
    QProcessEnvironment environment;
    QProcess app;
    QString appOutput;
};

TEST_F(AppSmokeTest, StartsWithItsMainWindowTakesALinkFromASecondProcessAndQuitsCleanly)
{
    ASSERT_TRUE(std::filesystem::exists(kApplication.toStdString()));
    TestWindows windows;
    ASSERT_TRUE(windows.connected());

    start(app);
    ASSERT_TRUE(app.waitForStarted(30'000));
    const auto pid = static_cast<std::uint32_t>(app.processId());
    std::vector<TestWindows::ProcessWindow> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = windows.windowsOfProcess(pid);
        return !shown.empty();
    }, 60s)) << appOutput.toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GE(shown[0].width, 1200);
    EXPECT_GE(shown[0].height, 760);

    // Capture discovery, as a window manager lists the desktop: our windows (this process
    // is dressed as the application) are never offered, another program's window is.
    QWidget ours;
    ours.setWindowTitle(QStringLiteral("Velnor Screen"));
    ours.resize(400, 300);
    ours.show();
    ASSERT_TRUE(waitUntil([&] { return !windows.windowsOfProcess(static_cast<std::uint32_t>(getpid())).empty(); }));
    const std::uint32_t other =
        windows.create({std::string("Notes"), "OtherEditor", QColor(40, 90, 160), 100, 100, 500, 400});
    windows.publishClientList({shown[0].window, static_cast<std::uint32_t>(ours.winId())});
    auto sources = CaptureEngine::discoverSources();
    ASSERT_TRUE(sources) << sources.error().message();
    bool otherOffered = false;
    for (const CaptureSource& source : *sources) {
        EXPECT_NE(source.windowID, std::optional<std::uint32_t>(shown[0].window)) << source.title;
        EXPECT_NE(source.windowID, std::optional<std::uint32_t>(static_cast<std::uint32_t>(ours.winId())));
        EXPECT_NE(source.appBundleID, std::optional<std::string>("VelnorScreen"));
        otherOffered = otherOffered || source.windowID == std::optional<std::uint32_t>(other);
    }
    EXPECT_TRUE(otherOffered);

    // A second process started with the sign-in link hands it over and ends; the first one
    // passes it to its online client (which, with no sign-in under way, says it ignored it).
    QProcess second;
    start(second, {QStringLiteral("velnor-screen://oauth/callback?code=a")});
    ASSERT_TRUE(second.waitForFinished(60'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return appOutput.contains(QLatin1String("ignored a sign-in callback")); }))
        << appOutput.toStdString();
    EXPECT_FALSE(appOutput.contains(QLatin1String("code=a")));   // the link is not logged
    EXPECT_EQ(windows.windowsOfProcess(static_cast<std::uint32_t>(second.processId())).size(), 0u);

    // The session ending: the quit sequence, a normal exit, the frame kept.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << appOutput.toStdString();
    EXPECT_TRUE(windows.windowsOfProcess(pid).empty());
    QFile settings(QString::fromStdString((home.path() / "config" / "Tarnwick" / "VelnorScreen.ini").string()));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    EXPECT_TRUE(settings.readAll().contains("VelnorScreenMainWindow"));
}

TEST_F(AppSmokeTest, WithoutADisplayItSaysSoInOneLineAndExitsWithStatusTwo)
{
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    start(app);
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 2);
    EXPECT_EQ(appOutput.count(QLatin1Char('\n')), 1) << appOutput.toStdString();
    EXPECT_TRUE(appOutput.contains(QLatin1String("X11"))) << appOutput.toStdString();
}

} // namespace
