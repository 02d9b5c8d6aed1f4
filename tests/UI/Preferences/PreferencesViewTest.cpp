/*
 * Exercises the preferences window against a settings store and application state that belong to
 * each test alone. Widgets are found by object name, which for switches and the frame rate is also
 * the settings key, so a test can click a control and then look up the same key in the store.
 * Checks run both ways: clicks must reach the store, the state and other users of the settings,
 * and outside writes must reach the open window. Folder choices go through the real dialog or
 * through a picker passed to the constructor. The last test provokes a port conflict with a socket
 * of its own.
 */
#include "UI/Preferences/PreferencesView.h"

#include "TestSupport/FakeFileManager.h"
#include "Document/ProjectBundle.h"
#include "Network/LocalAPIServer.h"
#include "Sounds/SoundEffects.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Sheets/SheetAppFixture.h"
#include "UI/Sheets/SheetTestSupport.h"

#include "UI/Controls/SegmentedControl.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class PreferencesViewTest : public testing::Test {
protected:
    // Gives null when no button has that name, which one test uses to prove that a switch is
    // absent.
    QAbstractButton* toggle(PreferencesView& view, const char* key)
    {
        return view.findChild<QAbstractButton*>(QString::fromUtf8(key));
    }
    SegmentedControl* frameRate(PreferencesView& view)
    {
        return view.findChild<SegmentedControl*>(QString::fromUtf8(PreferencesView::frameRateKey));
    }
    // Returns the raw file, so that a write under an unexpected key shows up too. A file that
    // can't be opened reads as empty text, which lets a file missing both before and after compare
    // as equal.
    QString settingsText() const
    {
        QFile file(fixture.defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Must stay above state, which is built from this fixture's environment. The store in
    // fixture.defaults is the one the tests read and write directly.
    SheetAppFixture fixture;
    AppState state{fixture.environment()};
};

// Each switch with the position it must show while nothing is stored under its key.
const struct {
    const char* key;
    bool fresh;
} kSwitches[] = {
    {"velnor.screen.launchAtLogin", false},      {"velnor.screen.showInMenuBar", true},
    {"velnor.screen.soundEffectsEnabled", true}, {"velnor.screen.includeSystemAudio", true},
    {"velnor.screen.includeMicrophone", true},   {"velnor.screen.autoZoomDefault", true},
    {"velnor.screen.clickRipplesDefault", true}, {"velnor.screen.carrowenCaptions", true},
};

} // namespace

TEST_F(PreferencesViewTest, FreshDefaultsAndNothingWritten)
{
    // Read before the view is built, so that writes made by its constructor count as well.
    const QString before = settingsText();
    PreferencesView view(state);
    view.show();
    EXPECT_EQ(view.size(), QSize(560, 380));
    ASSERT_EQ(view.tabCount(), 4);
    EXPECT_EQ(view.tabButton(0)->text(), QStringLiteral("General"));
    EXPECT_EQ(view.tabButton(3)->text(), QStringLiteral("Ecosystem"));
    EXPECT_EQ(view.currentTab(), 0);
    EXPECT_TRUE(view.tabButton(0)->isChecked());
    for (const auto& setting : kSwitches) {
        SCOPED_TRACE(setting.key);
        QAbstractButton* box = toggle(view, setting.key);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), setting.fresh);
    }
    EXPECT_EQ(toggle(view, "velnor.screen.soundEffectsEnabled")->text(), QStringLiteral("Sound effects"));
    // The segments run 30, 60, 120, so index 1 is the 60 fps default.
    EXPECT_EQ(frameRate(view)->currentIndex(), 1) << "60 fps";
    EXPECT_EQ(frameRate(view)->count(), 3);
    EXPECT_EQ(settingsText(), before);
    // Showing a default must not store it: a key stays absent until the user picks something.
    for (const auto& setting : kSwitches)
        EXPECT_FALSE(fixture.defaults.contains(QString::fromUtf8(setting.key)));
    EXPECT_FALSE(fixture.defaults.contains(QString::fromUtf8(PreferencesView::frameRateKey)));

    for (int i = 0; i < view.tabCount(); ++i) {
        QTest::mouseClick(view.tabButton(i), Qt::LeftButton);
        EXPECT_EQ(view.currentTab(), i);
        EXPECT_TRUE(view.pane(i)->isVisible());
        saveScreenshot(view, "preferences-" + std::to_string(i + 1) + ".png");
    }
}

// A focused control sees the key before the dialog does and could swallow it, so Esc is tried from
// a switch, a segment, a push button and a tab button.
TEST_F(PreferencesViewTest, EscClosesItLikeEverySheetWhateverHasFocus)
{
    PreferencesView view(state);
    view.show();
    view.setCurrentTab(1);
    QSignalSpy closed(&view, &QDialog::rejected);
    QWidget* focused[] = {toggle(view, "velnor.screen.includeMicrophone"), frameRate(view)->segment(0),
                          view.findChild<QPushButton*>(QStringLiteral("recordingsFolderChange")), view.tabButton(1)};
    for (QWidget* inside : focused) {
        ASSERT_NE(inside, nullptr);
        // The previous round closed the dialog, and a hidden one could not take the focus.
        view.show();
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Escape);
        EXPECT_FALSE(view.isVisible()) << inside->objectName().toStdString();
    }
    // One rejection for each of the four controls, so no Esc was lost or handled twice.
    EXPECT_EQ(closed.count(), 4);
    // The microphone switch had the focus in the first round; closing must not have stored a value
    // for it.
    EXPECT_FALSE(fixture.defaults.contains(QStringLiteral("velnor.screen.includeMicrophone")));
}

TEST_F(PreferencesViewTest, ASwitchIsWrittenAtOnceAndKeptOnReopening)
{
    for (const auto& setting : kSwitches) {
        SCOPED_TRACE(setting.key);
        {
            // The inner scope destroys this view before the next is built, so the reopened one can
            // know the new position only from what was kept outside it. For launchAtLogin, fresh
            // false becomes a stored true.
            PreferencesView view(state);
            QAbstractButton* box = toggle(view, setting.key);
            box->click();
            EXPECT_EQ(fixture.defaults.boolValue(QString::fromUtf8(setting.key)), !setting.fresh);
        }
        PreferencesView reopened(state);
        EXPECT_EQ(toggle(reopened, setting.key)->isChecked(), !setting.fresh);
    }
}

TEST_F(PreferencesViewTest, FrameRateStoredAsItsNumberAndAnUnknownRateMarksNone)
{
    {
        PreferencesView view(state);
        frameRate(view)->segment(2)->click();
        // The third segment stores 120, the rate itself, not its index 2.
        EXPECT_EQ(fixture.defaults.value(QString::fromUtf8(PreferencesView::frameRateKey)).toString(), QStringLiteral("120"));
        EXPECT_EQ(fixture.defaults.integerValue(QString::fromUtf8(PreferencesView::frameRateKey)), 120);
    }
    // 45 matches none of the segments, so the control marks none (-1). Opening the view must not
    // replace the stored number with a rate it does offer.
    fixture.defaults.setValue(QString::fromUtf8(PreferencesView::frameRateKey), 45);
    PreferencesView view(state);
    EXPECT_EQ(frameRate(view)->currentIndex(), -1);
    EXPECT_EQ(fixture.defaults.integerValue(QString::fromUtf8(PreferencesView::frameRateKey)), 45) << "kept until a pick";
}

TEST_F(PreferencesViewTest, OutsideWritesShowAtOnce)
{
    PreferencesView view(state);
    // The view is already open, so it has to follow changes in the store and not just read it once
    // on construction.
    fixture.defaults.setValue(QStringLiteral("velnor.screen.carrowenCaptions"), false);
    EXPECT_FALSE(toggle(view, "velnor.screen.carrowenCaptions")->isChecked());
    fixture.defaults.setValue(QString::fromUtf8(PreferencesView::frameRateKey), 30);
    EXPECT_EQ(frameRate(view)->currentIndex(), 0) << "30 fps";
    // The stored value was false, so the switch can turn on again only by falling back to the
    // default for a missing key.
    fixture.defaults.remove(QStringLiteral("velnor.screen.carrowenCaptions"));
    EXPECT_TRUE(toggle(view, "velnor.screen.carrowenCaptions")->isChecked());
}

// Only switches that act are offered: the hand-off to Struvian and the upload after export
// have no switch. The panel icon's switch says when the desktop has no tray (the tests have none).
TEST_F(PreferencesViewTest, OnlySwitchesThatActAreShownAndTheMissingTrayIsSaid)
{
    PreferencesView view(state);
    view.show();
    EXPECT_EQ(toggle(view, "velnor.screen.struvianEnabled"), nullptr);
    EXPECT_EQ(toggle(view, "velnor.screen.uploadToVelnorOnline"), nullptr);
    // Counting all buttons of the last pane also catches an extra switch under a name not looked
    // up above.
    EXPECT_EQ(view.pane(3)->findChildren<QAbstractButton*>().size(), 1);
    auto* notice = view.findChild<QLabel*>(QStringLiteral("noTrayNotice"));
    ASSERT_NE(notice, nullptr);
    // isVisible is true only if the parents are shown too, so the notice has to be on the tab the
    // window opens with.
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("This desktop has no system tray, so the panel icon cannot be shown."));
    saveScreenshot(view, "preferences-no-tray.png");
}

TEST_F(PreferencesViewTest, SoundEffectsSwitchReachesTheCues)
{
    // Built before the click and linked to the view only through the shared store, so the same
    // object has to report the new value without being made again.
    SoundEffects sounds(&fixture.defaults);
    EXPECT_TRUE(sounds.isEnabled());
    PreferencesView view(state);
    toggle(view, "velnor.screen.soundEffectsEnabled")->click();
    EXPECT_FALSE(sounds.isEnabled());
}

TEST_F(PreferencesViewTest, FolderPanelCancelledThenANewFolderCreatedAndStored)
{
    const std::filesystem::path start = fixture.dir.path() / "start";
    std::filesystem::create_directories(start);
    state.setRecordingsRootDirectory(start);
    PreferencesView view(state);
    view.show();
    auto* change = view.findChild<QPushButton*>(QStringLiteral("recordingsFolderChange"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->text(), QStringLiteral("Change…"));

    QString prompt;
    QString startedIn;
    // The click below doesn't return until the modal dialog closes. The timer is therefore queued
    // first and fires inside the dialog's own event loop, where it can read the dialog and dismiss
    // it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, not the test. What it reads is copied out and
        // checked after the click has returned.
        ASSERT_NE(dialog, nullptr);
        prompt = dialog->windowTitle();
        startedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    change->click();
    EXPECT_EQ(prompt, QStringLiteral("Choose where new recordings are saved"));
    EXPECT_EQ(startedIn.toStdString(), start.string());
    EXPECT_EQ(state.recordingsRootDirectory(), start);

    // Neither "new" nor "Recordings" exists yet, so accepting has to create both levels.
    const std::filesystem::path chosen = fixture.dir.path() / "new" / "Recordings";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen.string()));
        // QFileDialog makes done protected while QDialog has it public, hence the cast. The
        // function is virtual, so the QFileDialog version still runs.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    change->click();
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    // One choice has to arrive in three places: the application state, the stored setting and the
    // label with its tooltip.
    EXPECT_EQ(state.recordingsRootDirectory(), chosen);
    EXPECT_EQ(fixture.defaults.stringValue(QStringLiteral("recordingSaveDirectory")), QString::fromStdString(chosen.string()));
    auto* path = view.findChild<ElidedLabel*>(QStringLiteral("recordingsFolderPath"));
    EXPECT_EQ(path->text().toStdString(), chosen.string());
    EXPECT_EQ(path->toolTip().toStdString(), chosen.string());
}

TEST_F(PreferencesViewTest, AFolderThatCannotBeCreatedStillBecomesTheRecordingsFolder)
{
    const std::filesystem::path blocker = fixture.dir.path() / "file";
    QFile file(QString::fromStdString(blocker.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent is a regular file, so no folder can be created below it, whatever the
    // permissions.
    const std::filesystem::path impossible = blocker / "Recordings";
    // The picker takes the place of the dialog and returns the path whatever it is asked, so the
    // test needs no event loop.
    PreferencesView view(state, [&](const std::filesystem::path&, const QString&) {
        return std::optional<std::filesystem::path>(impossible);
    });
    view.chooseRecordingsFolder();
    EXPECT_FALSE(std::filesystem::exists(impossible));
    EXPECT_EQ(state.recordingsRootDirectory(), impossible);
}

TEST_F(PreferencesViewTest, LongPathElidedInTheMiddleWithTheWholeAsTooltip)
{
    // Two folder names of 60 letters each make the path too long for the label on one line.
    const std::filesystem::path deep =
        fixture.dir.path() / std::string(60, 'a') / std::string(60, 'b') / "Velnor Screen Recordings";
    state.setRecordingsRootDirectory(deep);
    PreferencesView view(state);
    view.show();
    view.setCurrentTab(1);
    auto* path = view.findChild<ElidedLabel*>(QStringLiteral("recordingsFolderPath"));
    // What is elided depends on the width the label gets from the layout, so the lines are read
    // only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QStringList lines = path->shownLines();
    ASSERT_EQ(lines.size(), 1);
    // 0x2026 is the ellipsis character. The end of the path must survive, since the last folder
    // name tells the user most.
    EXPECT_TRUE(lines.front().contains(QChar(0x2026)));
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("Recordings")));
    EXPECT_EQ(path->toolTip().toStdString(), deep.string());
    saveScreenshot(view, "preferences-capture-long-path.png");
}

TEST_F(PreferencesViewTest, RevealShowsTheFolderInTheFileManager)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    QSignalSpy shown(&fileManager, &FakeFileManager::itemsShown);
    const std::filesystem::path folder = fixture.dir.path() / "Recordings";
    std::filesystem::create_directories(folder);
    state.setRecordingsRootDirectory(folder);
    PreferencesView view(state);
    view.findChild<QPushButton*>(QStringLiteral("recordingsFolderReveal"))->click();
    // The signal may already have come during the click, and wait() notices only later ones, so
    // the count is looked at first.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown.front(), QStringList{QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString()});
}

// Preferences are settings of the application, not of a project. Changing them must not touch the
// bundle that was current when the window opened, nor the one that replaced it: no edited project,
// no pending save, no undo step.
TEST_F(PreferencesViewTest, AnotherProjectOpenedUnderItIsLeftAlone)
{
    Project project;
    project.name = "First";
    const auto first = std::make_shared<ProjectBundle>(fixture.dir.path() / "First.velnorscreen", project);
    project.name = "Second";
    const auto second = std::make_shared<ProjectBundle>(fixture.dir.path() / "Second.velnorscreen", project);
    state.setCurrentBundle(first);
    const std::filesystem::path folder = fixture.dir.path() / "Recordings";
    PreferencesView view(state, [&](const std::filesystem::path&, const QString&) { return folder; });

    state.setCurrentBundle(second);
    // Copied after the switch of bundles and before the first change, so that any difference found
    // later comes from the preferences window.
    const Project firstBefore = first->project();
    const Project secondBefore = second->project();
    toggle(view, "velnor.screen.autoZoomDefault")->click();
    view.chooseRecordingsFolder();
    EXPECT_EQ(fixture.defaults.boolValue(QStringLiteral("velnor.screen.autoZoomDefault")), false);
    EXPECT_EQ(state.recordingsRootDirectory(), folder);
    EXPECT_EQ(first->project(), firstBefore);
    EXPECT_EQ(second->project(), secondBefore);
    EXPECT_FALSE(first->isSavePending());
    EXPECT_FALSE(second->isSavePending());
    EXPECT_EQ(state.undoStack().count(), 0);
}

TEST_F(PreferencesViewTest, APortHeldByAnotherProgramIsSaidBelowThePanes)
{
    {
        PreferencesView view(state);
        view.show();
        EXPECT_FALSE(view.findChild<QLabel*>("apiPortTakenNotice")->isVisible()) << "no server, nothing to say";
    }
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one on bind. That avoids a fixed number
    // which might be in use on the test machine.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    // Overwrites address with the one actually bound, which is the only way to learn the port
    // chosen.
    ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&address), &length), 0);

    AppEnvironment environment = fixture.environment();
    // The socket address holds the port in network byte order; ntohs turns it into the host's,
    // which the factory and the message need.
    const std::uint16_t takenPort = ntohs(address.sin_port);
    environment.makeAutomationServer = LocalAPIServer::factory({.port = takenPort});
    environment.refreshPermissions = [] { return QtFuture::makeReadyFuture(PermissionsState{}); };
    // A second state is needed because the changed environment has to be in place when the state
    // is built; the fixture's own was built without it.
    AppState second(environment);
    second.runStartupServices();
    PreferencesView view(second);
    view.show();
    QLabel* notice = view.findChild<QLabel*>("apiPortTakenNotice");
    ASSERT_NE(notice, nullptr);
    QSignalSpy taken(second.apiServer(), &LocalAPIServer::portTaken);
    // The conflict may have been reported before the spy existed, in which case the notice is
    // already visible and no further signal need come. Otherwise the test waits up to 30 seconds
    // for it.
    ASSERT_TRUE(notice->isVisible() || taken.wait(30'000));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("The local automation API is off: port %1 is already in use, by another "
                                             "user's Velnor Screen or by this one running twice.")
                                  .arg(takenPort));
    saveScreenshot(view, "preferences-api-port-taken.png");
    ::close(other);
}
