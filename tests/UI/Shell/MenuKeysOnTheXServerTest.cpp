/*
 * Checks, with real key focus on an X11 platform, who gets a key when a text field and the menus
 * both want it. The test opens a project with a title overlay, walks through the editor and
 * inspector until the words field has focus, and sends the keys to that field. Ctrl+E must reach
 * the window's export command, while undo and select all stay with the field.
 */
#include "UI/Shell/ShellFixtures.h"

#include "TestSupport/WidgetApplication.h"
#include "Document/NewTextOverlay.h"
#include "UI/Editor/EditorState.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/TextOverlayInspector.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/ViewRequests.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MenuKeysOnTheXServer : public ::testing::Test, protected ShellFixture {
protected:
    // Runs before the first fixture object is made. The window is a member, built ahead of the
    // constructor's body, and no widget may be made without an application.
    static void SetUpTestSuite() { ensureX11WidgetApplication(); }
    MenuKeysOnTheXServer() { ensureX11WidgetApplication(); }

    AppState state{environmentValue};
    MainWindow window{state, shellClock, [] {}};
};

// The Words field edits its line with the platform's keys, but Ctrl+E is Export here as
// everywhere in the window; the field keeps its own Undo and its other keys.
TEST_F(MenuKeysOnTheXServer, CtrlEExportsWhileTheWordsFieldHasFocus)
{
    Project project = sampleProject("Words");
    Clip clip = sampleClip("one", 0, 0, 5);
    clip.textOverlays.push_back(
        newTextOverlay(TimeRange{{1}, {3}}, "Title", TextStyle::titleCard(), TextOverlay::Position::middleCenter));
    project.timeline.clips.push_back(clip);
    // Without this the onboarding would fill the window and there would be no editor to find.
    defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    state.openProject(makeBundle("Words", project));
    state.setScreen(AppScreen::editor);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* editor = window.findChild<EditorWidget*>();
    ASSERT_NE(editor, nullptr);
    // The steps depend on each other: the clip fills the inspector, the text tab brings up the
    // overlay panel, and a click on the overlay's row enables the words field.
    editor->editorState().setSelectedClipID(clip.id);
    editor->inspector()->setSelectedTab(InspectorTab::text);
    auto* panel = dynamic_cast<TextOverlayInspector*>(editor->inspector()->panel());
    ASSERT_NE(panel, nullptr);
    auto* row = panel->findChild<QWidget*>(QStringLiteral("TextOverlayRow"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    QLineEdit* words = panel->wordsField();
    ASSERT_TRUE(words->isEnabled());
    words->setFocus();
    // Focus is waited for, because the key must be offered to the field first for the test to mean
    // anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == words; }));
    // Line edits on this platform can use Ctrl+E to go to the end of the line. With the cursor at
    // 0, such a move would show as position 5 in "Title".
    words->setCursorPosition(0);

    QSignalSpy exportAsked(&window.viewRequests(), &ViewRequests::exportSheetRequested);
    QTest::keyClick(words, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exportAsked.count(), 1);
    EXPECT_EQ(words->cursorPosition(), 0) << "the field took the key as its own";
    EXPECT_EQ(words->text(), QStringLiteral("Title"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->exportSheet() != nullptr && editor->exportSheet()->isVisible(); }));
    screenshot(*editor->exportSheet(), "export-sheet-from-words-field.png");
    // Closing the sheet has to give the focus back to the field before the next keys are sent.
    editor->exportSheet()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == words; }));

    // The cursor is still at 0, so End puts the typed letter last: "Title" becomes "Titles", and
    // Ctrl+Z takes just that letter back.
    QTest::keyClick(words, Qt::Key_End);
    QTest::keyClicks(words, QStringLiteral("s"));
    QTest::keyClick(words, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(words->text(), QStringLiteral("Title")) << "Undo stays the field's";
    QTest::keyClick(words, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(words->selectedText(), QStringLiteral("Title"));
    // The editing keys must not have asked for another export.
    EXPECT_EQ(exportAsked.count(), 1);
}

} // namespace
