// Pictures of the main window on each of its screens, read back from the test X server,
// into <build>/screenshots beside the compositor's; the README's copies into its docs/.
#include "TestSupport/AppFixtures.h"
#include "Network/LocalAPIServer.h"
#include "UI/Shell/ContentView.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Shell/MainWindow.h"

#include <QScreen>
#include <QVariantAnimation>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

void ensureApplicationOnX();   // AppSmokeTest.cpp

namespace {

class ScreenshotsTest : public ::testing::Test, protected AppFixture {
protected:
    static void SetUpTestSuite() { ensureApplicationOnX(); }
};

TEST_F(ScreenshotsTest, TheMainWindowOnEachScreen)
{
    applyDarkAppearance(*qApp);
    AppEnvironment env = environment();
    env.makeAutomationServer = LocalAPIServer::factory({.port = 0});
    env.updateChecker.updateURL = QUrl(QStringLiteral("http://127.0.0.1:9/api/screen-version.json"));
    AppState state(env);
    ManualClock clock;
    MainWindow window(state, clock, [] {});
    window.setGeometry(0, 0, 1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    // The README's pictures: a small copy of some screens, for docs/images.
    const std::filesystem::path docsFolder = folder / "docs";
    std::filesystem::create_directories(docsFolder);
    const auto shoot = [&](const char* name, const char* docsName = nullptr) {
        // Read back what the X server shows, after the window has painted.
        QCoreApplication::processEvents();
        window.repaint();
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        EXPECT_EQ(shot.size(), window.size());
        EXPECT_TRUE(shot.save(QString::fromStdString((folder / name).string()), "PNG"));
        // The window's gradient, not black: the picture is of the window.
        const QImage image = shot.toImage();
        EXPECT_GT(qGray(image.pixel(image.width() / 2, image.height() - 2)), 10);
        if (docsName) {
            const QImage small = image.scaledToWidth(900, Qt::SmoothTransformation);
            EXPECT_TRUE(small.save(QString::fromStdString((docsFolder / docsName).string()), "JPG", 80));
        }
    };
    shoot("app-onboarding.png");
    defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    QSignalSpy faded(window.contentView().crossFade(), &QVariantAnimation::finished);
    ASSERT_TRUE(waitForSignal(faded));
    shoot("app-welcome.png", "welcome.jpg");
    state.setScreen(AppScreen::sourcePicker);
    shoot("app-source-picker.png", "source-picker.jpg");
    state.setScreen(AppScreen::editor);
    shoot("app-editor.png");
    state.setScreen(AppScreen::live);
    shoot("app-live.png", "live.jpg");
}

} // namespace
