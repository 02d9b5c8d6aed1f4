/*
 * Checks the main window as a whole: its menus and keys, the sheets and settings window it opens,
 * its part in starting the automation server, and how it closes and remembers its size. Tests
 * trigger menu actions or change AppState, then look at the state, the window's ViewRequests
 * signals or the project file on disk. The permission refresh and the quit callback are replaced
 * by counters, so a test can tell how often they were asked for. Most commands take effect before
 * trigger returns; where work is finished later, the test waits for it.
 */
#include "UI/Shell/ShellFixtures.h"

#include "App/AppLifecycle.h"
#include "App/AppErrors.h"
#include "Network/LocalAPIServer.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/ViewRequests.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using Command = MenuCommands::Command;

// Reads the file from disk, so a test sees what was really written and not what the state holds in
// memory. A file that cannot be opened gives an empty string.
std::string projectFileText(const std::filesystem::path& bundle)
{
    std::ifstream in(bundle / "project.json", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class MainWindowTest : public ::testing::Test, protected ShellFixture {
protected:
    // Screen recording granted, each refresh counted.
    AppEnvironment countingEnvironment()
    {
        // This changes the fixture's shared environment, so any AppState built from it later adds
        // to the same counter.
        environmentValue.refreshPermissions = [this] {
            ++permissionRefreshes;
            PermissionsState granted;
            granted.screenRecording = PermissionsState::Status::granted;
            // The future is already finished, so the answer takes no time of its own.
            return QtFuture::makeReadyFuture(granted);
        };
        return environmentValue;
    }

    QAction* action(Command command) { return window.commands().action(command); }
    struct Item {
        QString title;
        bool enabled;
    };
    // The menus as the user reads them: title, then each item's text and whether it is enabled.
    std::vector<std::pair<QString, std::vector<Item>>> menus()
    {
        // Read afresh on each call, as titles and enabled states change with the project.
        std::vector<std::pair<QString, std::vector<Item>>> all;
        for (QAction* top : window.menuBar()->actions()) {
            std::vector<Item> items;
            // Each entry in the menu bar must have a menu, as its pointer is used without a check.
            for (QAction* item : top->menu()->actions()) {
                // Separators are left out, so positions and counts refer to real items.
                if (!item->isSeparator())
                    items.push_back({item->text(), item->isEnabled()});
            }
            all.emplace_back(top->text(), std::move(items));
        }
        return all;
    }
    bool enabled(Command command) { return action(command)->isEnabled(); }

    // Declared before state, whose environment holds a lambda that counts here.
    int permissionRefreshes = 0;
    AppState state{countingEnvironment()};
    int quitRequests = 0;
    // Declared last, so it is destroyed first, while the state it refers to still exists.
    MainWindow window{state, shellClock, [this] { ++quitRequests; }};
};

TEST_F(MainWindowTest, CannotBeMadeSmallerThan1200By760)
{
    window.show();
    EXPECT_EQ(window.minimumSize(), QSize(1200, 760));
    // Qt holds a resize to the minimum size, so 800 by 500 ends up at 1200 by 760 or more.
    window.resize(800, 500);
    EXPECT_GE(window.width(), 1200);
    EXPECT_GE(window.height(), 760);
}

TEST_F(MainWindowTest, FirstShowAndActivationInEitherOrderMakeAndStartOneServer)
{
    // The automation server listens on a port the system chooses.
    environmentValue.makeAutomationServer = LocalAPIServer::factory({.port = 0});
    for (bool showFirst : {true, false}) {
        SCOPED_TRACE(showFirst ? "shown, then activated" : "activated, then shown");
        // Each pass has its own state and window, so the server of the first order cannot be
        // mistaken for that of the second.
        AppState fresh(environmentValue);
        MainWindow freshWindow(fresh, shellClock, [] {});
        AppLifecycle lifecycle(fresh, {[] {}, [](const QString&) {}});
        // The counter carries on over both passes, so the test measures the increase from here.
        const int refreshesBefore = permissionRefreshes;
        if (showFirst) {
            freshWindow.show();
            ASSERT_NE(fresh.apiServer(), nullptr);
        }
        // When the window was shown first, this is the server that showing made. In the other
        // order it is read again once the application has become active.
        AutomationServer* server = fresh.apiServer();
        lifecycle.becameActive();
        if (!showFirst) {
            server = fresh.apiServer();
            ASSERT_NE(server, nullptr);
            freshWindow.show();
        }
        // Whichever event came second must have found the server already there and kept it.
        EXPECT_EQ(fresh.apiServer(), server);
        // The spy is attached after the server was started, so this relies on the listening signal
        // coming in a later turn of the event loop.
        QSignalSpy listening(server, &LocalAPIServer::listening);
        ASSERT_TRUE(waitForSignal(listening));
        // Two refreshes are expected, one from showing the window and one from becoming active, in
        // either order.
        ASSERT_TRUE(waitUntil([&] { return permissionRefreshes >= refreshesBefore + 2; }, std::chrono::seconds(5))) << permissionRefreshes - refreshesBefore;
        // Shown again later (after a minimise): the refresh again, the same server.
        freshWindow.hide();
        freshWindow.show();
        EXPECT_EQ(fresh.apiServer(), server);
        // Still one signal after hiding and showing again: the server was not started a second
        // time.
        EXPECT_EQ(listening.count(), 1);
    }
}

TEST_F(MainWindowTest, VersionHistoryOpensOneSheetOnlyWithAProject)
{
    window.show();
    window.showVersionHistory();   // what the menu's signal leads to
    // Without a project the call is simply ignored, even when it does not come through the menu.
    EXPECT_EQ(window.versionHistorySheet(), nullptr);

    openSampleProject(state);
    action(Command::versionHistory)->trigger();
    QDialog* sheet = window.versionHistorySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    action(Command::versionHistory)->trigger();
    EXPECT_EQ(window.versionHistorySheet(), sheet);
    // The accessor reports a single sheet, so the child dialogs are counted as well; a second one
    // made behind it would show up here.
    EXPECT_EQ(window.findChildren<QDialog*>(QStringLiteral("VersionHistoryView")).size(), 1);
    sheet->reject();
    EXPECT_EQ(window.versionHistorySheet(), nullptr);
}

TEST_F(MainWindowTest, MenusCarryTheCommandsWithTheirKeys)
{
    struct KeyCase {
        Command command;
        QKeySequence keys;
    };
    // The empty sequence for help means that this command must have no key at all.
    const KeyCase keys[] = {
        {Command::newRecording, QKeySequence("Ctrl+N")},     {Command::openProject, QKeySequence("Ctrl+O")},
        {Command::importVideo, QKeySequence("Ctrl+I")},      {Command::importAudio, QKeySequence("Ctrl+Shift+I")},
        {Command::save, QKeySequence("Ctrl+S")},             {Command::versionHistory, QKeySequence("Ctrl+Y")},
        {Command::undo, QKeySequence("Ctrl+Z")},             {Command::redo, QKeySequence("Ctrl+Shift+Z")},
        {Command::preferences, QKeySequence("Ctrl+,")},      {Command::startRecording, QKeySequence("Ctrl+Shift+R")},
        {Command::stopRecording, QKeySequence("Ctrl+Alt+Shift+R")}, {Command::exportMovie, QKeySequence("Ctrl+E")},
        {Command::help, QKeySequence()},                     {Command::keyboardShortcuts, QKeySequence("Ctrl+/")},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(action(c.command)->text().toStdString());
        // The shortcut is read from the action itself; that a key press really reaches one is
        // tested with the preferences below.
        EXPECT_EQ(action(c.command)->shortcut(), c.keys);
    }
    const auto all = menus();
    // The first and last menus are checked by title and content, the two between them only by
    // being there.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].first, "File");
    std::vector<QString> fileItems;
    for (const Item& item : all[0].second)
        fileItems.push_back(item.title);
    EXPECT_EQ(fileItems, (std::vector<QString>{"New Recording", "Open Project…", "Import Video…", "Import Audio…", "Save",
                                               "Version History…", "Quit"}));
    EXPECT_EQ(all[3].first, "Help");
    EXPECT_EQ(all[3].second.size(), 2u);
}

TEST_F(MainWindowTest, EnabledItemsFollowTheProjectTheScreenAndTheRecording)
{
    struct EnabledCase {
        const char* name;
        bool project;
        AppScreen screen;
        RecordingPhase phase;
        bool save, versionHistory, exportMovie, startRecording, stopRecording;
    };
    // The rows show the rules: save and version history need a project, and export needs the
    // editor as well. Start is off while counting down and recording, and stop is on in just those
    // two phases. While stopping, start is on again.
    const EnabledCase cases[] = {
        {"no project", false, AppScreen::welcome, RecordingPhase{RecordingPhase::Idle{}}, false, false, false, true, false},
        {"no project on the editor", false, AppScreen::editor, RecordingPhase{RecordingPhase::Idle{}}, false, false, false,
         true, false},
        {"a project on the source picker", true, AppScreen::sourcePicker, RecordingPhase{RecordingPhase::Idle{}}, true, true,
         false, true, false},
        {"a project on the live screen", true, AppScreen::live, RecordingPhase{RecordingPhase::Idle{}}, true, true, false,
         true, false},
        {"a project on the editor", true, AppScreen::editor, RecordingPhase{RecordingPhase::Idle{}}, true, true, true, true,
         false},
        {"counting down", true, AppScreen::recording, RecordingPhase{RecordingPhase::CountingDown{3}}, true, true, false,
         false, true},
        {"recording", true, AppScreen::recording, RecordingPhase{RecordingPhase::Recording{}}, true, true, false, false,
         true},
        {"stopping", true, AppScreen::recording, RecordingPhase{RecordingPhase::Stopping{}}, true, true, false, true, false},
    };
    window.show();   // the permissions come with the first show
    // Starting a recording needs the permission that comes with the first show, so the first row
    // would fail if the loop began before it arrived.
    ASSERT_TRUE(waitUntil([&] { return state.canStartRecording(); }));
    const std::filesystem::path folder = makeBundle("Enabled");
    for (const EnabledCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The project stays open from one row to the next, so it is opened once, at the third row.
        if (c.project && !state.currentBundle())
            state.openProject(folder);
        if (!c.project)
            state.setCurrentBundle(nullptr);
        // Set after the project, so the row's screen holds even if opening one changes it.
        state.setScreen(c.screen);
        state.recording().setPhase(c.phase);
        // Nothing is waited for here: the items must be up to date as soon as the setters return.
        EXPECT_EQ(enabled(Command::save), c.save);
        EXPECT_EQ(enabled(Command::versionHistory), c.versionHistory);
        EXPECT_EQ(enabled(Command::exportMovie), c.exportMovie);
        EXPECT_EQ(enabled(Command::startRecording), c.startRecording);
        EXPECT_EQ(enabled(Command::stopRecording), c.stopRecording);
        // These commands do not depend on the row, so they are checked again in every one.
        for (Command always : {Command::newRecording, Command::openProject, Command::importVideo, Command::importAudio,
                               Command::help, Command::keyboardShortcuts, Command::preferences, Command::quit})
            EXPECT_TRUE(enabled(always));
    }
}

TEST_F(MainWindowTest, UndoAndRedoTitlesFollowTheUndoHistory)
{
    openSampleProject(state);
    EXPECT_EQ(action(Command::undo)->text(), "Undo");
    EXPECT_FALSE(enabled(Command::undo));

    // The name given to the edit becomes the end of the menu title: "Undo" and "Move Clip" give
    // "Undo Move Clip".
    ASSERT_TRUE(state.session().edit("Move Clip", [](Project& p) { p.timeline.clips[0].timelineStart.seconds = 2; }));
    EXPECT_EQ(action(Command::undo)->text(), "Undo Move Clip");
    EXPECT_TRUE(enabled(Command::undo));
    EXPECT_EQ(action(Command::redo)->text(), "Redo");
    EXPECT_FALSE(enabled(Command::redo));

    // Undoing moves the step to the other side: the clip is back at 0, Undo loses its title and is
    // disabled, and Redo takes the title over.
    action(Command::undo)->trigger();
    EXPECT_EQ(state.currentBundle()->project().timeline.clips[0].timelineStart.seconds, 0);
    EXPECT_EQ(action(Command::undo)->text(), "Undo");
    EXPECT_FALSE(enabled(Command::undo));
    EXPECT_EQ(action(Command::redo)->text(), "Redo Move Clip");
    EXPECT_TRUE(enabled(Command::redo));

    action(Command::redo)->trigger();
    EXPECT_EQ(state.currentBundle()->project().timeline.clips[0].timelineStart.seconds, 2);
    EXPECT_EQ(action(Command::undo)->text(), "Undo Move Clip");

    // A step without a name leaves the plain title "Undo", the same as an empty history; here the
    // item being enabled tells the two apart.
    ASSERT_TRUE(state.session().edit("", [](Project& p) { p.name = "Unnamed step"; }));
    EXPECT_EQ(action(Command::undo)->text(), "Undo");
    EXPECT_TRUE(enabled(Command::undo));
}

TEST_F(MainWindowTest, EachTriggerAsksTheWindowsViewsOnce)
{
    // Save needs a project and export needs the editor too. A disabled action ignores trigger, and
    // its signal would not come.
    openSampleProject(state);
    state.setScreen(AppScreen::editor);
    struct RequestCase {
        Command command;
        // Holds the signal that the command must send, so one loop can watch a different signal
        // for each row.
        void (ViewRequests::*asked)();
    };
    const RequestCase cases[] = {
        {Command::save, &ViewRequests::saveAcknowledged},
        {Command::exportMovie, &ViewRequests::exportSheetRequested},
        {Command::help, &ViewRequests::helpSheetRequested},
        {Command::keyboardShortcuts, &ViewRequests::shortcutsSheetRequested},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(action(c.command)->text().toStdString());
        // A new spy for each row starts its count at zero.
        QSignalSpy asked(&window.viewRequests(), c.asked);
        action(c.command)->trigger();
        EXPECT_EQ(asked.count(), 1);
        // The request goes out again although the first has been handled, for example with a sheet
        // already open.
        action(c.command)->trigger();
        EXPECT_EQ(asked.count(), 2);
    }
}

TEST_F(MainWindowTest, SaveWritesThePendingChangeAtOnceAndOnlyThenAcknowledges)
{
    const std::filesystem::path folder = openSampleProject(state);
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "First"; }));
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "Written by Save"; }));
    // Makes sure that a change is still waiting; otherwise the write found below could have
    // happened before the save command.
    ASSERT_TRUE(state.currentBundle()->isSavePending());
    QSignalSpy acknowledged(&window.viewRequests(), &ViewRequests::saveAcknowledged);
    action(Command::save)->trigger();
    // The file is read straight after the trigger, so the save must have finished writing by then
    // and cannot leave it to a timer.
    EXPECT_NE(projectFileText(folder).find("Written by Save"), std::string::npos);
    EXPECT_EQ(acknowledged.count(), 1);
    EXPECT_FALSE(state.lastError());

    // A project that cannot be written: the alert, never a "Saved".
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "First again"; }));
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "Never written"; }));
    // The bundle's folder is replaced by a plain file of the same name, so no project.json can be
    // written under that path.
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "a file where the bundle was";
    action(Command::save)->trigger();
    // The count stays at 1 from the successful save: the failed one ends in an error and sends no
    // acknowledgement.
    EXPECT_EQ(acknowledged.count(), 1);
    ASSERT_TRUE(state.lastError());
    EXPECT_FALSE(state.lastError()->message.empty());
}

TEST_F(MainWindowTest, NewRecordingKeepsTheProjectFromTheEditorAndClosesItFromTheProjectsScreen)
{
    openSampleProject(state);
    state.setScreen(AppScreen::editor);
    // Attached after the editor was set, so it counts only the changes that the command makes.
    QSignalSpy screenChanges(&state, &AppState::screenChanged);
    action(Command::newRecording)->trigger();
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    EXPECT_NE(state.currentBundle(), nullptr);
    // The source picker is already showing, so asking again changes nothing and the count stays at
    // 1.
    action(Command::newRecording)->trigger();
    EXPECT_EQ(screenChanges.count(), 1);

    // From the projects screen the recording starts something new.
    state.setScreen(AppScreen::welcome);
    action(Command::newRecording)->trigger();
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    // Here the project is closed, whereas from the editor it stayed open for the recording to
    // join.
    EXPECT_EQ(state.currentBundle(), nullptr);
}

TEST_F(MainWindowTest, PreferencesOpensOneSettingsWindowOnTheSameRootState)
{
    window.show();
    window.activateWindow();
    // Shortcuts are matched in the active window, so the key press has to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Sent as a key press and not through the action, to prove that the shortcut works in the
    // running window.
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QWidget* settings = window.settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    // The settings are a window of their own, not a sheet inside this one.
    EXPECT_TRUE(settings->isWindow());
    EXPECT_EQ(settings->objectName(), QStringLiteral("PreferencesView"));
    action(Command::preferences)->trigger();
    EXPECT_EQ(window.settingsWindow(), settings);
    // Esc puts it away; asked again, the same window comes back.
    QTest::keyClick(settings, Qt::Key_Escape);
    // Escape hides the settings window without destroying it, so the same pointer is still good
    // when the command is given again.
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(window.isVisible());
    action(Command::preferences)->trigger();
    EXPECT_EQ(window.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(MainWindowTest, ClosingTheWindowOrQuitAsksTheQuitSequence)
{
    window.show();
    // close returns false because the window refuses the close event and passes the request to the
    // quit callback.
    EXPECT_FALSE(window.close());   // the sequence decides when the window goes
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(window.isVisible());
    // The menu's Quit takes the same route, so the counter goes from 1 to 2.
    action(Command::quit)->trigger();
    EXPECT_EQ(quitRequests, 2);
}

TEST_F(MainWindowTest, ThePlaceAndSizeComeBackOnTheNextLaunch)
{
    window.show();
    // Both measures are above the minimum of 1200 by 760, so the size is taken as given and can be
    // compared exactly.
    window.setGeometry(40, 50, 1300, 800);
    window.saveFrame();
    EXPECT_TRUE(defaults.stringValue(MainWindow::frameKey).has_value());
    // The second window takes its size from the saved frame while it is built; it does not have to
    // be shown first.
    MainWindow next(state, shellClock, [] {});
    EXPECT_EQ(next.size(), QSize(1300, 800));
    screenshot(window, "shell-main-window.png");
}

} // namespace
