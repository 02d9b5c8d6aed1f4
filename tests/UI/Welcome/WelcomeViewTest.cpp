/*
 * Drives a real WelcomeView with simulated clicks and hover events, and checks both what it shows
 * and what it does to the AppState behind it. Most tests follow the same path: prepare a recents
 * store and the environment, make the state, build the view on both, click, then read the screen,
 * the signals or the files on disk. The sample button and the recents grid take turns depending on
 * whether the store is empty, while the banner and New Recording follow the permissions. State is
 * declared ahead of the view that uses it, so that the view is destroyed first. The last test
 * reaches the view through the shell's ContentView instead of building it directly.
 */
#include "UI/Welcome/WelcomeFixture.h"

#include "UI/Shell/ContentView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Welcome/PermissionsBanner.h"
#include "UI/Welcome/RecentsGrid.h"
#include "UI/Welcome/WelcomeControls.h"

#include <QAccessible>
#include <QGraphicsDropShadowEffect>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Status = PermissionsState::Status;

class WelcomeViewTest : public ::testing::Test, protected WelcomeFixture {
protected:
    // Runs once before the first test of the suite, so the QApplication exists before any widget
    // is constructed.
    static void SetUpTestSuite() { ensureWidgetApplication(); }

    // The view is built on references to the caller's state and store, so both should outlive the
    // returned pointer.
    std::unique_ptr<WelcomeView> showWelcome(AppState& state, RecentProjectsStore& recents)
    {
        auto view = std::make_unique<WelcomeView>(state, recents, options());
        // QTest::mouseClick aims at the centre of a widget by default, so the view gets a fixed
        // size and is shown, which lays the buttons out, before a test clicks.
        view->resize(1200, 760);
        view->show();
        return view;
    }

    // isVisibleTo() asks whether the child would be visible if the view were. It is false when the
    // child or a parent between it and the view is hidden, and does not depend on the view itself
    // being on screen.
    static bool bannerShown(const WelcomeView& view) { return view.permissionsBanner().isVisibleTo(&view); }
    static bool gridShown(const WelcomeView& view) { return view.recentsGrid().isVisibleTo(&view); }
    static bool sampleShown(const WelcomeView& view) { return view.sampleProjectButton().isVisibleTo(&view); }
};

// One row of the table below: the first four values after the name are put into the state, the
// last two are what the view must then show.
struct PermissionCase {
    const char* name;
    Status screenRecording;
    Status others;   // camera, microphone and accessibility
    bool countingDown;
    bool exporting;
    bool banner;
    bool newRecordingEnabled;
};

// Only the screen recording status decides the banner: with it granted, denying the others changes
// nothing. New Recording needs more. In the two last rows everything is granted, so the banner
// stays away, yet a countdown or an export still disables the button.
const PermissionCase kPermissionCases[] = {
    {"unknown at launch", Status::unknown, Status::unknown, false, false, true, false},
    {"denied", Status::denied, Status::granted, false, false, true, false},
    {"not determined", Status::notDetermined, Status::granted, false, false, true, false},
    {"granted", Status::granted, Status::unknown, false, false, false, true},
    {"granted, others denied", Status::granted, Status::denied, false, false, false, true},
    {"granted, counting down", Status::granted, Status::granted, true, false, false, false},
    {"granted, exporting", Status::granted, Status::granted, false, true, false, false},
};

TEST_F(WelcomeViewTest, TheBannerAndNewRecordingFollowThePermissionsAndTheRecordingAsTheyChange)
{
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    // A fresh root state: nothing checked yet.
    EXPECT_TRUE(bannerShown(*view));
    EXPECT_FALSE(view->newRecordingButton().isEnabled());

    // All rows run on the same state and view, so each is also a test of the change from the row
    // before it. Every input is therefore set again in each pass.
    for (const PermissionCase& c : kPermissionCases) {
        SCOPED_TRACE(c.name);
        state->setPermissions({c.screenRecording, c.others, c.others, c.others});
        // The default phase ends the countdown of an earlier row. Without it the exporting row
        // would still be counting down and would no longer test exporting by itself.
        state->recording().setPhase(c.countingDown ? RecordingPhase{RecordingPhase::CountingDown{3}} : RecordingPhase{});
        state->setIsExporting(c.exporting);
        EXPECT_EQ(bannerShown(*view), c.banner);
        EXPECT_EQ(view->newRecordingButton().isEnabled(), c.newRecordingEnabled);
        // Made anew in each pass and after the state is set, so it counts only what this click
        // causes.
        QSignalSpy screens(state.get(), &AppState::screenChanged);
        QTest::mouseClick(&view->newRecordingButton(), Qt::LeftButton);
        EXPECT_EQ(screens.count(), c.newRecordingEnabled ? 1 : 0) << "a disabled button takes no click";
        // Back to the start for the next row. Two rows in succession expect a screen change, and a
        // click made when the picker is already the screen would not signal one.
        state->setScreen(AppScreen::welcome);
    }
}

// The second click finds the source picker already set as the screen, so no second signal may
// follow. The view survives the change because the test owns it, not a shell.
TEST_F(WelcomeViewTest, NewRecordingTwiceChangesTheScreenOnce)
{
    std::unique_ptr<AppState> state = makeWelcomeState();
    state->setPermissions(granted());
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    QSignalSpy screens(state.get(), &AppState::screenChanged);
    QTest::mouseClick(&view->newRecordingButton(), Qt::LeftButton);
    QTest::mouseClick(&view->newRecordingButton(), Qt::LeftButton);
    EXPECT_EQ(state->screen(), AppScreen::sourcePicker);
    EXPECT_EQ(screens.count(), 1);
}

// From the projects screen a recording starts something new: the project last open is
// closed (and its pending change written) before the picker comes.
TEST_F(WelcomeViewTest, NewRecordingClosesTheProjectLastOpen)
{
    std::unique_ptr<AppState> state = makeWelcomeState();
    state->setPermissions(granted());
    const std::filesystem::path folder = openSampleProject(*state);
    ASSERT_NE(state->currentBundle(), nullptr);
    // Leaves a change in the session that the test does not save itself, so finding it on disk
    // later shows that closing the project wrote it.
    ASSERT_TRUE(state->session().edit("Notes", [](Project& project) { project.notes = "written"; }));
    state->setScreen(AppScreen::welcome);
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    QTest::mouseClick(&view->newRecordingButton(), Qt::LeftButton);
    EXPECT_EQ(state->screen(), AppScreen::sourcePicker);
    EXPECT_EQ(state->currentBundle(), nullptr);
    // Loaded afresh from the folder, since the state no longer holds the bundle and only the files
    // can show what was written.
    const auto saved = ProjectBundle::load(folder);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)->project().notes, "written");
}

// No permissions are set here: Live Mode is enabled in the same fresh state in which New Recording
// is disabled.
TEST_F(WelcomeViewTest, LiveModeOnAFreshConfigurationOnlyChangesTheScreen)
{
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    EXPECT_EQ(view->liveModeButton().text(), "Live Mode");
    EXPECT_TRUE(view->liveModeButton().isEnabled());
    QSignalSpy screens(state.get(), &AppState::screenChanged);
    QTest::mouseClick(&view->liveModeButton(), Qt::LeftButton);
    QTest::mouseClick(&view->liveModeButton(), Qt::LeftButton);
    EXPECT_EQ(state->screen(), AppScreen::live);
    EXPECT_EQ(screens.count(), 1);
    EXPECT_EQ(state->liveClient(), nullptr) << "no connection is made from here";
    // Going to the live screen must not leave a configuration behind on disk either.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "obs-config"));
}

TEST_F(WelcomeViewTest, OpenProjectOpensTheBundleChosenInTheDialog)
{
    RecentProjectsStore& recentStore = storeWith({});
    // Makes the bundle without entering it in the store, so the sample button is still showing
    // until the project is opened.
    const RecentProject chosen = recentBundle("Chosen");
    // Stands in for the file dialog and returns the path at once. It captures chosen by reference,
    // so chosen has to live for as long as the dialog can be asked for.
    environmentValue.chooseProject = [&chosen](const QString&) { return std::optional<std::filesystem::path>(chosen.bundlePath); };
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    ASSERT_TRUE(sampleShown(*view));

    QTest::mouseClick(&view->openProjectButton(), Qt::LeftButton);
    // Opening may finish after the click has returned, so the test waits for the editor. The
    // assertion also stops it before the bundle is used if that never happens.
    ASSERT_TRUE(waitUntil([&] { return state->screen() == AppScreen::editor; }));
    ASSERT_NE(state->currentBundle(), nullptr);
    EXPECT_EQ(state->currentBundle()->folder(), chosen.bundlePath);
    // The opened project became the first recent entry, and the grid took the sample's place.
    ASSERT_EQ(recentStore.projects().size(), 1u);
    EXPECT_TRUE(gridShown(*view));
    EXPECT_FALSE(sampleShown(*view));
}

TEST_F(WelcomeViewTest, TheSampleButtonAndTheGridSwapOnClearAndOnAFirstEntry)
{
    RecentProjectsStore& recentStore = storeWith({});
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    EXPECT_TRUE(sampleShown(*view));
    EXPECT_FALSE(gridShown(*view));
    EXPECT_EQ(view->sampleProjectButton().text(), "Open Sample Project");
    ShellFixture::screenshot(*view, "welcome-sample.png");

    // A first entry: the grid takes the sample's place.
    const RecentProject kept = recentBundle("Kept");
    // Registered straight in the store, not through the view, so the grid can only appear because
    // the view follows the store's changes.
    recentStore.registerBundle(*ProjectBundle::load(kept.bundlePath, bundleClock.clock()).value());
    EXPECT_TRUE(gridShown(*view));
    EXPECT_FALSE(sampleShown(*view));
    ASSERT_EQ(view->recentsGrid().cards().size(), 1u);

    QTest::mouseClick(&view->recentsGrid().clearButton(), Qt::LeftButton);
    EXPECT_TRUE(recentStore.projects().empty());
    EXPECT_TRUE(sampleShown(*view));
    EXPECT_FALSE(gridShown(*view));
    // Cleared for good: the list was written at once.
    EXPECT_TRUE(RecentProjectsStore(defaults).projects().empty());
}

TEST_F(WelcomeViewTest, TheSampleButtonOpensTheSampleProject)
{
    const TempDir videos;
    // Both are named locals so that they last through the whole test, and videos comes first so
    // that the directory outlives the VideosFolder set to its path.
    const VideosFolder folder(videos.path());
    RecentProjectsStore& recentStore = storeWith({});
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    QTest::mouseClick(&view->sampleProjectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state->screen() == AppScreen::editor; }));
    EXPECT_EQ(state->currentBundle()->folder(), AppState::sampleProjectFolder());
}

TEST_F(WelcomeViewTest, FooterLinksOpenTheirPagesInTheBrowserAndALinkWithoutAnAddressDoesNothing)
{
    // Collects the addresses the links open, in the order of the clicks, and has to exist before
    // the first one.
    OpenedWebPages pages;
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    QStringList labels;
    for (FooterLink* link : view->footerLinks()) {
        labels << link->text();
        EXPECT_EQ(link->accessibleDescription(), "Opens the page in your web browser");
        QTest::mouseClick(link, Qt::LeftButton);
    }
    EXPECT_EQ(labels, QStringList({"Tutorial", "Documentation", "Tarnwick"}));
    EXPECT_EQ(pages.urls, QList<QUrl>({QUrl("https://example.test/tutorial"), QUrl("https://example.test/docs"),
                                       QUrl("https://example.test/maker")}));

    FooterLink nowhere(QStringLiteral("Nowhere"), "book", QUrl());
    // This link has no parent and no layout, so it is sized by hand to give the click a proper
    // centre to land on.
    nowhere.resize(nowhere.sizeHint());
    QTest::mouseClick(&nowhere, Qt::LeftButton);
    // Still the three from the footer: an empty QUrl must not reach the browser at all.
    EXPECT_EQ(pages.urls.size(), 3);

    // The shipped addresses are the maker's pages.
    for (const QUrl& url : {WelcomeOptions::FooterLinks::standard().tutorial, WelcomeOptions::FooterLinks::standard().documentation,
                            WelcomeOptions::FooterLinks::standard().maker}) {
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.host(), "tarnwick.tech");
    }
}

TEST_F(WelcomeViewTest, HoverGrowsTheButtonsAndDeepensTheGlowOfNewRecordingOnly)
{
    std::unique_ptr<AppState> state = makeWelcomeState();
    state->setPermissions(granted());
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    BigActionButton& record = view->newRecordingButton();
    ASSERT_NE(record.glow(), nullptr);
    // Only New Recording has a glow effect; the other two big buttons have none to deepen.
    EXPECT_EQ(view->openProjectButton().glow(), nullptr);
    EXPECT_EQ(view->liveModeButton().glow(), nullptr);
    EXPECT_EQ(record.glow()->blurRadius(), 12);
    EXPECT_EQ(record.glow()->offset(), QPointF(0, 6));

    // The enter event is sent by hand, so hovering does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&record, &enter);
    EXPECT_TRUE(record.isHovering());
    QSignalSpy moving(&record, &HoverButton::hoverProgressChanged);
    // The progress runs from 0 to 1 and has to end on exactly 1. Over that run the blur radius
    // goes from 12 to 24 and the vertical offset from 6 to 12, so both double.
    ASSERT_TRUE(waitUntil([&] { return record.hoverProgress() == 1.0; }));
    EXPECT_EQ(record.glow()->blurRadius(), 24);
    EXPECT_EQ(record.glow()->offset(), QPointF(0, 12));
    EXPECT_GT(moving.count(), 1) << "animated, not switched";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&record, &leave);
    EXPECT_FALSE(record.isHovering());
    ASSERT_TRUE(waitUntil([&] { return record.hoverProgress() == 0.0; }));
    EXPECT_EQ(record.glow()->blurRadius(), 12);
}

TEST_F(WelcomeViewTest, TheBannersButtonLooksAgainAtThePermissions)
{
    int refreshes = 0;
    // Counts its calls and answers with a future that is already finished, so no real permission
    // is asked for.
    environmentValue.refreshPermissions = [&refreshes] {
        ++refreshes;
        return QtFuture::makeReadyFuture(granted());
    };
    std::unique_ptr<AppState> state = makeWelcomeState();
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recents);
    ASSERT_TRUE(bannerShown(*view));
    QAbstractButton& check = view->permissionsBanner().checkAgainButton();
    EXPECT_EQ(check.text(), "Check Again");
    // Set up before the click, so that a signal sent during the click is recorded as well.
    QSignalSpy changed(state.get(), &AppState::permissionsChanged);
    QTest::mouseClick(&check, Qt::LeftButton);
    ASSERT_TRUE(waitForSignal(changed));
    // Exactly one: building and showing the view must not look at the permissions by themselves.
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(bannerShown(*view));
    EXPECT_TRUE(view->newRecordingButton().isEnabled());
}

TEST_F(WelcomeViewTest, AccessibleTextsAndNoBareKeys)
{
    std::unique_ptr<AppState> state = makeWelcomeState();
    // One recent project and unset permissions bring up the card, the Clear button and the banner
    // together, so all their texts can be checked in one view.
    RecentProjectsStore& recentStore = storeWith({recentBundle("Demo", 300s, 75.9)});
    std::unique_ptr<WelcomeView> view = showWelcome(*state, recentStore);
    EXPECT_EQ(bareKeys(*view), QStringList());

    struct Expected {
        QAbstractButton* button;
        QString name;
        QString hint;
    };
    const Expected expected[] = {
        {&view->newRecordingButton(), "New Recording", "Choose a display, window or application to record"},
        {&view->openProjectButton(), "Open Project", "Opens a saved Velnor Screen project"},
        {&view->liveModeButton(), "Live Mode", "Connect to OBS to drive your livestream from Velnor Screen."},
        {&view->recentsGrid().clearButton(), "Clear",
         "Removes every project from this list; the projects themselves stay on disk"},
        {&view->permissionsBanner().checkAgainButton(), "Check Again",
         "Looks again at what this desktop lets Velnor Screen record"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        // The interface belongs to Qt's accessibility cache, so the test must not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(e.button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), e.name);
        EXPECT_EQ(accessible->text(QAccessible::Description), e.hint);
    }
    ASSERT_EQ(view->recentsGrid().cards().size(), 1u);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(view->recentsGrid().cards().front());
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_EQ(card->text(QAccessible::Name), "Demo");
    // 75.9 seconds read as 1:15, because the fraction is dropped and not rounded up to 1:16. The
    // age of 300 seconds reads as 5 minutes.
    EXPECT_EQ(card->text(QAccessible::Value), "1:15, 5 min. ago");
    EXPECT_EQ(card->text(QAccessible::Description), "Open this recent project in the editor");
    auto* header = view->findChild<QWidget*>(QStringLiteral("recentHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->role(), QAccessible::Heading);
    auto* title = view->findChild<QWidget*>(QStringLiteral("welcomeTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Name), "Velnor Screen");
}

TEST_F(WelcomeViewTest, TheShellShowsTheWelcomeScreenOnTheRootStatesStore)
{
    // The store is never handed to ContentView. The card named Shown can only get there through
    // the state, which is what this test proves.
    RecentProjectsStore& recentStore = storeWith({recentBundle("Shown")});
    // Set before ContentView is built, so that the welcome screen is the one it starts with.
    defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    std::unique_ptr<AppState> state = makeWelcomeState();
    ViewRequests requests;
    ContentView content(*state, requests, shellClock, [] {});
    content.resize(1200, 760);
    content.show();
    // The cast gives null both for another kind of screen and for none, so the assertion below
    // covers the two cases.
    auto* view = qobject_cast<WelcomeView*>(content.currentScreen());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->recentsGrid().cards().size(), 1u);
    EXPECT_EQ(view->recentsGrid().cards().front()->project().name, "Shown");
    (void)recentStore;
}

} // namespace
