/*
 * Puts a real editor window and the export queue panel on an X11 desktop and compares their screen
 * rectangles, so that the panel is known to leave the usable controls of the toolbar and inspector
 * free. The editor is maximised and made active first. The panel is then hidden and announced
 * again for each of two focus states, and its frame is tested against the controls in global
 * coordinates.
 */
#include "UI/Shell/ShellFixtures.h"

#include "TestSupport/WidgetApplication.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/WindowManager.h"
#include "Document/ProjectBundle.h"
#include "UI/Editor/EditorState.h"
#include "UI/Editor/EditorToolbar.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Panels/ExportQueuePanelController.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every control a user can press or type into under `area`, shown and enabled.
std::vector<QWidget*> controlsOf(QWidget& area)
{
    // The search goes through the whole subtree, so a spin box and the line edit inside it both
    // come back; that only tests the same spot twice.
    std::vector<QWidget*> found;
    for (QWidget* child : area.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QAbstractSlider*>(child)
                             || qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QLineEdit*>(child)
                             || qobject_cast<QComboBox*>(child);
        // A widget counts as visible only if its ancestors are shown too, so controls on a hidden
        // page, which have no place on the screen, are left out.
        if (control && child->isVisible() && child->isEnabled())
            found.push_back(child);
    }
    return found;
}

class ExportPanelOnTheDesktop : public ::testing::Test, protected ShellFixture {
protected:
    // Runs before the first fixture object is built, so the application exists when ShellFixture
    // is constructed; the constructor body below runs only after that base.
    static void SetUpTestSuite() { ensureX11WidgetApplication(); }
    ExportPanelOnTheDesktop() { ensureX11WidgetApplication(); }
};

// Maximised under a window manager, the editor keeps its toolbar and inspector free of the
// export queue panel, for every export: with the editor active, and with another program
// active when the job comes (the automation interface, or the focus not yet back from the
// save dialog).
TEST_F(ExportPanelOnTheDesktop, ThePanelCoversNoControlOfTheEditorWhereverTheFocusIs)
{
    WindowManager manager;
    ASSERT_TRUE(manager.isRunning());
    AppState state{environmentValue};
    openSampleProject(state, "Panel");
    ExportQueuePanelController controller(shellClock);
    controller.setQueue(&state.exportQueue());

    EditorWidget editor(state, requests);
    editor.editorState().setSelectedClipID(state.currentBundle()->project().timeline.clips.front().id);
    editor.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const QRect screen = editor.screen()->availableGeometry();
    // The window manager applies the maximised size in its own time, and exposure alone does not
    // prove it has. Measuring earlier could place the panel against a smaller editor.
    ASSERT_TRUE(waitUntil([&] { return editor.frameGeometry().width() >= screen.width() - 2; }));
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));

    QProcess elsewhere;
    for (const bool editorActive : {true, false}) {
        SCOPED_TRACE(editorActive ? "the editor active" : "another program active");
        if (!editorActive) {
            elsewhere.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+40+40"),
                                                         QStringLiteral("another program")});
            ASSERT_TRUE(elsewhere.waitForStarted());
            // No window of this application is active once the other program has taken the focus.
            ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
        }
        // The panel of the previous pass is put away first, so the notice has to place it again
        // under the present focus.
        controller.hide(false, true);
        controller.notifyJobEnqueued(state.exportQueue());
        QWidget* panel = controller.panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        // The frame includes the window manager's borders and is in global coordinates, like the
        // control rectangles below.
        const QRect placed = panel->frameGeometry();
        for (QWidget* area : {static_cast<QWidget*>(editor.toolbar()), static_cast<QWidget*>(editor.inspector())}) {
            for (QWidget* control : controlsOf(*area)) {
                const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
                EXPECT_FALSE(placed.intersects(at)) << control->objectName().toStdString() << " lies under the panel";
            }
        }
        EXPECT_TRUE(screen.contains(placed));
        if (!editorActive) {
            const QString folder = QStringLiteral(VELNOR_BUILD_DIR "/screenshots");
            std::filesystem::create_directories(folder.toStdString());
            EXPECT_TRUE(editor.screen()->grabWindow(0).save(folder + QStringLiteral("/export-panel-over-editor.png")));
        }
    }
    // The message window would stay until someone pressed its button, so it is killed, and the
    // wait lets the process end before its QProcess goes.
    elsewhere.kill();
    elsewhere.waitForFinished();
}

} // namespace
