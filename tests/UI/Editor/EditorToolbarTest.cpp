/*
 * Checks the editor's toolbar inside a real editor: which controls are enabled, what they say to
 * the eye and to assistive technology, and what they do to the application and editor state. The
 * fixture shows the editor before any project is open, and tests open one as needed. Some tests
 * change the state and read the toolbar, others click and read the state, so both directions of
 * the link are covered. The status message's lifetime is stepped on the fixture's manual clock.
 */
#include "UI/Shell/ShellFixtures.h"

#include "App/UserPreferences.h"

#include "UI/Editor/EditorToolbar.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Editor/ExportQueueIndicator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Reads the text from Qt's accessibility interface, the one a screen reader uses, and not from the
// widget's own properties.
QString accessible(QWidget* widget, QAccessible::Text kind) { return QAccessible::queryAccessibleInterface(widget)->text(kind); }

class EditorToolbarTest : public ::testing::Test, protected ShellFixture {
protected:
    EditorToolbarTest()
    {
        editor.resize(1280, 720);
        editor.show();
    }
    // The name serves both the project and its bundle. It replaces whatever project was current.
    void openProject(const char* name, bool withClip)
    {
        Project project = sampleProject(name);
        if (withClip)
            project.timeline.clips.push_back(sampleClip("one", 0, 0, 5));
        state.openProject(makeBundle(name, project));
    }
    EditorToolbar& toolbar() { return *editor.toolbar(); }
    // Asks whether the widget would be visible with the editor shown, so the result does not hang
    // on the state of the window itself.
    bool shown(QWidget* widget) { return widget->isVisibleTo(&editor); }

    // Must stay declared before the editor, which is built on it and has to be destroyed first.
    AppState state{environmentValue};
    EditorWidget editor{state, requests};
};

// Auto-Zoom needs a project, a selection and no run in progress; Remove Silences needs the first
// two; Export needs just the project. The table varies these inputs and the loop also checks that
// the remaining controls stay enabled.
TEST_F(EditorToolbarTest, OnlyAutoZoomRemoveSilencesAndExportAreEverDisabled)
{
    const struct {
        const char* name;
        bool project;
        bool selected;
        bool running;
        bool autoZoom;
        bool removeSilences;
        bool exportButton;
    } cases[] = {
        {"no project", false, false, false, false, false, false},
        {"no project, a stale selection", false, true, false, false, false, false},
        {"a project without selection", true, false, false, false, false, true},
        {"a project and a selected clip", true, true, false, true, true, true},
        {"an auto-zoom run in progress", true, true, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the previous case's project, so the cases without one really have none.
        state.setCurrentBundle(nullptr);
        if (c.project)
            openProject(c.name, true);
        // A random id belongs to no clip in the project: the buttons go by whether a selection is
        // set, not by whether its clip can be found.
        editor.editorState().setSelectedClipID(c.selected ? std::optional(Uuid::random()) : std::nullopt);
        if (c.running)
            editor.editorState().beginZoomRun();
        EXPECT_EQ(toolbar().autoZoomButton()->isEnabled(), c.autoZoom);
        EXPECT_EQ(toolbar().removeSilencesAction()->isEnabled(), c.removeSilences);
        EXPECT_EQ(toolbar().exportButton()->isEnabled(), c.exportButton);
        // The casts give the braced list a single element type, which the loop needs because the
        // getters return different widget classes.
        for (QWidget* always : {static_cast<QWidget*>(toolbar().projectsButton()), static_cast<QWidget*>(toolbar().importMenu()),
                                static_cast<QWidget*>(toolbar().rippleSwitch()), static_cast<QWidget*>(toolbar().aiMenu()),
                                static_cast<QWidget*>(toolbar().exportQueueIndicator())})
            EXPECT_TRUE(always->isEnabled()) << always->objectName().toStdString();
        EXPECT_TRUE(toolbar().aiChatAction()->isEnabled());
        EXPECT_EQ(shown(toolbar().projectName()), c.project);
        if (c.project) {
            EXPECT_EQ(toolbar().projectName()->text().toStdString(), c.name);
        }
        EXPECT_EQ(toolbar().autoZoomButton()->text(), c.running ? "Analyzing…" : "Auto-Zoom");
        // Ends the run begun above, so the busy state does not carry over into a case added later.
        if (c.running)
            editor.editorState().endZoomRun();
    }
}

TEST_F(EditorToolbarTest, TextsTooltipsAndAccessibleNamesOfTheControls)
{
    openProject("Launch Demo", true);
    EXPECT_EQ(toolbar().projectsButton()->text(), "Projects");
    EXPECT_EQ(accessible(toolbar().projectsButton(), QAccessible::Name), "Projects");
    // Projects and Export carry a description for assistive technology while their tooltip stays
    // empty, so the two texts have to be set separately.
    EXPECT_FALSE(accessible(toolbar().projectsButton(), QAccessible::Description).isEmpty());
    EXPECT_TRUE(toolbar().projectsButton()->toolTip().isEmpty());
    EXPECT_EQ(toolbar().importMenu()->toolTip(), "Import video or audio");
    EXPECT_EQ(accessible(toolbar().importMenu(), QAccessible::Name), "Import media");
    EXPECT_EQ(toolbar().importVideoAction()->text(), "Import Video…");
    EXPECT_EQ(toolbar().importAudioAction()->text(), "Import Audio…");
    EXPECT_EQ(accessible(toolbar().autoZoomButton(), QAccessible::Description), toolbar().autoZoomButton()->toolTip());
    EXPECT_EQ(toolbar().aiMenu()->text(), "AI");
    EXPECT_EQ(toolbar().aiMenu()->toolTip(), "AI-powered editing tools");
    EXPECT_EQ(accessible(toolbar().aiMenu(), QAccessible::Name), "AI editing menu");
    EXPECT_EQ(toolbar().removeSilencesAction()->text(), "Remove Silences\u2026");
    EXPECT_EQ(toolbar().exportButton()->text(), "Export");
    EXPECT_TRUE(toolbar().exportButton()->toolTip().isEmpty());
    EXPECT_FALSE(accessible(toolbar().exportButton(), QAccessible::Description).isEmpty());
    // Left group, centred name, right group, in the order of the row.
    const std::vector<QWidget*> order{toolbar().projectsButton(), toolbar().importMenu(), toolbar().projectName(),
                                      toolbar().rippleSwitch(),   toolbar().autoZoomButton(), toolbar().aiMenu(),
                                      toolbar().exportQueueIndicator(), toolbar().exportButton()};
    // QRect::right() is the last pixel inside, so neighbours may touch but not overlap: a control
    // at 0 with width 40 has right 39, and the next may start at 40.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left()) << i;
    EXPECT_EQ(toolbar().exportQueueIndicator()->size(), QSize(40, 28));
}

TEST_F(EditorToolbarTest, TheControlsActOnTheRootAndEditorState)
{
    openProject("Acts", true);
    QTest::mouseClick(toolbar().projectsButton(), Qt::LeftButton);
    // Going to the welcome screen leaves the project current, which the rest of this test depends
    // on.
    EXPECT_EQ(state.screen(), AppScreen::welcome);
    EXPECT_NE(state.currentBundle(), nullptr);   // the project stays open

    toolbar().importVideoAction()->trigger();
    toolbar().importAudioAction()->trigger();
    // The fixture's import dialogs record the kinds they were asked for, so both requests and
    // their order can be compared in one go.
    EXPECT_EQ(importDialogs.asked, (std::vector<MediaKind>{MediaKind::video, MediaKind::audio}));

    // Remove Silences is disabled without a selection, and triggering a disabled action does
    // nothing.
    editor.editorState().setSelectedClipID(state.currentBundle()->project().timeline.clips.front().id);
    toolbar().removeSilencesAction()->trigger();
    EXPECT_TRUE(editor.editorState().showingSilenceSheet());
    // Each sheet is closed before the next is opened, so the later steps do not run under an open
    // dialog.
    editor.silenceSheet()->reject();

    QTest::mouseClick(toolbar().exportButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.editorState().showingExportSheet());
    ASSERT_NE(editor.exportSheet(), nullptr);
    editor.exportSheet()->reject();

    // The chat item names what it will do.
    EXPECT_EQ(toolbar().aiChatAction()->text(), "Show AI Chat");
    // One action both opens and closes the chat. Its text has to follow the state each time, and
    // closing must also leave no sheet behind.
    toolbar().aiChatAction()->trigger();
    EXPECT_TRUE(editor.editorState().showingAIChat());
    ASSERT_NE(editor.chatSheet(), nullptr);
    EXPECT_EQ(toolbar().aiChatAction()->text(), "Hide AI Chat");
    toolbar().aiChatAction()->trigger();
    EXPECT_FALSE(editor.editorState().showingAIChat());
    EXPECT_EQ(editor.chatSheet(), nullptr);
    EXPECT_EQ(toolbar().aiChatAction()->text(), "Show AI Chat");
}

TEST_F(EditorToolbarTest, TheRippleSwitchIsOnByDefaultAndItsChoiceIsStored)
{
    QAbstractButton* ripple = toolbar().rippleSwitch();
    // Nothing is stored yet, so the "on" read in the next line is the preference's default and not
    // a saved value.
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(UserPreferences::rippleEditKey)));
    EXPECT_TRUE(UserPreferences::rippleEdit(defaults));
    EXPECT_EQ(ripple->toolTip(), "Ripple edit on: deleting, trimming or changing the speed of a clip shifts the clips after it");
    EXPECT_EQ(accessible(ripple, QAccessible::Name), "Ripple edit");
    EXPECT_EQ(accessible(ripple, QAccessible::Value), "On");

    QTest::mouseClick(ripple, Qt::LeftButton);
    EXPECT_EQ(ripple->toolTip(), "Ripple edit off: deleting, trimming or changing the speed of a clip does not shift other clips");
    EXPECT_EQ(accessible(ripple, QAccessible::Value), "Off");
    // Written at once, where the next start of the program reads it.
    UserSettings restarted(QString::fromStdString((dir.path() / "settings.ini").string()));
    EXPECT_EQ(restarted.boolValue(QString::fromLatin1(UserPreferences::rippleEditKey)), false);

    // A write from elsewhere (the timeline's own switch) shows at once too.
    defaults.setValue(QString::fromLatin1(UserPreferences::rippleEditKey), true);
    // Read directly after the write, with no turn of the event loop between, so the switch has to
    // update synchronously.
    EXPECT_EQ(accessible(ripple, QAccessible::Value), "On");
}

// A timer is started when a message comes into view and clears whatever message is stored when it
// fires. Later messages can therefore go early, which the second half traces.
TEST_F(EditorToolbarTest, TheMessageGoesFourSecondsAfterItCameIntoViewWhateverIsStoredThen)
{
    EditorState& editorState = editor.editorState();
    QLabel* status = toolbar().statusMessage();
    editorState.setLastAutoZoomMessage(QStringLiteral("Auto-zoom added 3 keyframes"));
    EXPECT_TRUE(shown(status));
    EXPECT_EQ(status->text(), "Auto-zoom added 3 keyframes");
    // One millisecond short of four seconds the message still stands, and the next millisecond
    // takes it away, which pins the limit exactly.
    timers.advance(3999ms);
    EXPECT_TRUE(shown(status));
    timers.advance(1ms);
    EXPECT_FALSE(editorState.lastAutoZoomMessage());
    EXPECT_FALSE(shown(status));

    // Shown, hidden by a run, shown again: the first timer clears the second message.
    editorState.setLastAutoZoomMessage(QStringLiteral("first"));
    // Counting from "first" at 0, its timer is due at 4000. "second" comes into view at 3000 and
    // starts another, due at 7000.
    timers.advance(3000ms);
    editorState.beginZoomRun();
    EXPECT_FALSE(shown(status));   // no message while a run is in progress
    editorState.setLastAutoZoomMessage(QStringLiteral("second"));
    editorState.endZoomRun();
    EXPECT_TRUE(shown(status));
    EXPECT_EQ(status->text(), "second");
    // This reaches 4000, where the first timer clears "second" after a single second in view.
    timers.advance(1000ms);
    EXPECT_FALSE(editorState.lastAutoZoomMessage());
    // The second timer is no more tied to its message: it takes the next one early.
    editorState.setLastAutoZoomMessage(QStringLiteral("third"));
    // "third" is set at 4000 and would be due at 8000 by its own timer. This stops at 6999, just
    // before the timer started for "second", and the last millisecond lets that one clear it after
    // three seconds.
    timers.advance(2999ms);
    EXPECT_EQ(editorState.lastAutoZoomMessage(), std::optional<QString>(QStringLiteral("third")));
    timers.advance(1ms);
    EXPECT_FALSE(editorState.lastAutoZoomMessage());
}

} // namespace
