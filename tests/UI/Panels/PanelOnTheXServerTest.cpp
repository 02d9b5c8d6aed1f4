/*
 * Drives the export queue panel on a real X server and checks what the server itself reports, not
 * what Qt believes. The fixture builds a controller with a manual clock and an idle queue; each
 * test shows the panel, waits until it is exposed, then reads window properties, geometry, map
 * state or focus through command line tools. Waiting comes first because those tools are separate
 * clients and see a change only once it has reached the server.
 */
#include "Document/ProjectBundle.h"
#include "Export/ExportQueue.h"
#include "TestSupport/ManualClock.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/MovieProbe.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "TestSupport/WidgetApplication.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The real xcb platform on the test X server (no window manager runs there), with the
// accessibility bridge on.
void ensureX11Application()
{
    if (QCoreApplication::instance() == nullptr) {
        // Qt reads the platform name while the application object is constructed, so both
        // variables are set first. With an application already running they would come too late
        // and are left alone.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        ensureDarkWidgetApplication();
    }
}

std::string windowId(const QWidget& window) { return std::to_string(window.winId()); }

std::string xprop(const QWidget& window)
{
    // A failed command gives empty text, so the searches in the tests find nothing and fail
    // instead of passing by accident.
    return commandOutput("xprop -id " + windowId(window)).value_or("");
}

std::string xwininfo(const QWidget& window)
{
    return commandOutput("xwininfo -id " + windowId(window)).value_or("");
}

// The exporter is never reached: the jobs of these tests are only shown.
struct IdleExport final : ExportRunner {
    Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration&, const ExportProgress&) override
    {
        return fail(ExporterError::cancelled());
    }
    void cancel() override {}
};

class PanelOnTheXServer : public testing::Test {
protected:
    // Members are built before the constructor body runs, so the application has to exist before
    // the first fixture object does.
    static void SetUpTestSuite() { ensureX11Application(); }

    PanelOnTheXServer()
    {
        ensureX11Application();
        controller.setQueue(&queue);
    }

    // Members are built from top to bottom, so the clock exists when the controller receives it.
    ManualClock clock;
    ExportQueuePanelController controller{clock};
    ExportQueue queue{[] { return std::make_unique<IdleExport>(); }};
};

TEST_F(PanelOnTheXServer, AFloatingUtilityOnEveryWorkspaceThatTakesNoFocus)
{
    QWidget mainWindow;
    mainWindow.setWindowTitle("Main");
    mainWindow.setGeometry(100, 100, 600, 400);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    // A failing xdotool gives "?", which can't equal a window id, so the assertion below stops the
    // test before two failures could compare as equal.
    const std::string focusBefore = commandOutput("xdotool getwindowfocus").value_or("?");
    ASSERT_EQ(focusBefore, windowId(mainWindow) + "\n");

    controller.show(queue, false);
    QWidget* panel = controller.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

    const std::string properties = xprop(*panel);
    EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_STATE_STICKY"), std::string::npos) << properties;
    // 4294967295 is 0xFFFFFFFF, the desktop number that stands for all desktops.
    EXPECT_NE(properties.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), std::string::npos) << properties;
    EXPECT_NE(properties.find("Client accepts input or input focus: False"), std::string::npos) << properties;
    EXPECT_NE(properties.find("WM_NAME(STRING) = \"Exports\""), std::string::npos) << properties;

    const std::string geometry = xwininfo(*panel);
    // 1536 + 360 = 1896, which leaves a margin of 24 pixels on a screen 1920 wide.
    EXPECT_NE(geometry.find("Absolute upper-left X:  1536"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Absolute upper-left Y:  24"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Width: 360"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 440"), std::string::npos) << geometry;

    // Pending events are handled first, so that a focus change arriving late would still be caught
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(commandOutput("xdotool getwindowfocus").value_or("?"), focusBefore);
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow);
}

TEST_F(PanelOnTheXServer, AnAnimatedHideUnmapsTheWindowAfterItsFade)
{
    controller.show(queue, false);
    QWidget* panel = controller.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_NE(xwininfo(*panel).find("Map State: IsViewable"), std::string::npos);

    QElapsedTimer elapsed;
    elapsed.start();
    controller.hide(true, false);
    EXPECT_NE(xwininfo(*panel).find("Map State: IsViewable"), std::string::npos);   // still fading
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    // Only a lower bound is checked, in real time: the test never advances the manual clock, and a
    // slow machine may take longer.
    EXPECT_GE(elapsed.elapsed(), 150);
    QCoreApplication::processEvents();
    EXPECT_NE(xwininfo(*panel).find("Map State: IsUnMapped"), std::string::npos);

    // Shown again, the properties that a window manager drops on withdrawal are back.
    controller.show(queue, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_NE(xprop(*panel).find("_NET_WM_STATE_STICKY"), std::string::npos);
}

}   // namespace
