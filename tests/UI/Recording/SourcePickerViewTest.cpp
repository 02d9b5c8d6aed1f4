/*
 * Drives the source picker as a user would, with discoveries that end when the test says so.
 * Showing a picker or clicking refresh starts a discovery; finishReload ends one, the result goes
 * into AppState, and the picker builds its cards from there for the kind shown. The choice, the
 * switches and the permissions live in AppState too, so they outlast a picker, and several tests
 * build another one on the same state. Widgets are found by object name, and the tabs' object
 * names are the filters' raw values. Some tests save pictures of the picker under the build
 * folder.
 */
#include "TestSupport/Workers.h"
#include "UI/Recording/RecordingFlowFixture.h"
#include "UI/Design/Brand.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Recording/SourceCard.h"
#include "UI/Controls/SymbolSwitch.h"
#include "UI/Controls/SymbolTextButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Filter = SourcePickerView::SourceFilter;
using Content = SourcePickerView::Content;

// Keeps the cards' order, so comparing the result checks the order as well as the members.
std::vector<std::string> ids(const std::vector<SourceCard*>& cards)
{
    std::vector<std::string> found;
    for (const SourceCard* card : cards)
        found.push_back(card->source().id);
    return found;
}

std::vector<CaptureSource> fourSources()
{
    // One display, two windows and one app, with the app between the windows: a filter has to skip
    // it and still keep window-11 before window-12. Tests below count on the single display.
    return {displayOne(), source("window-11", CaptureSource::Kind::window, "Notes", "Editor"),
            source("app-org.example.Mail", CaptureSource::Kind::app, "Mail"),
            source("window-12", CaptureSource::Kind::window, "Terminal", "Shell")};
}

class SourcePickerViewTest : public ::testing::Test, protected RecordingFlowFixture {
protected:
    // Screenshots still being taken use the snapshots below.
    ~SourcePickerViewTest() override { waitForWorkers(); }

    // Leaves the discovery that showing starts unfinished, so a test can look at the loading state
    // or end it with finishReload.
    std::unique_ptr<SourcePickerView> showPicker()
    {
        auto view = std::make_unique<SourcePickerView>(*state, discovery.discovery(), thumbnails);
        view->resize(1200, 700);
        view->show();
        return view;
    }
    // Ends the oldest running discovery and waits until the picker has taken it in.
    void finishReload(SourcePickerView& view, SourcePickerView::DiscoveryResult found, std::size_t index = 0)
    {
        // Listens before the result is handed over, so the end of loading cannot slip past. An
        // index of 1 ends the second running discovery while the oldest goes on. The ASSERT below
        // leaves this helper, not the test that called it.
        QSignalSpy taken(&view, &SourcePickerView::isLoadingSourcesChanged);
        discovery.finish(index, std::move(found));
        ASSERT_TRUE(waitForSignal(taken, 10000));
    }
    QAbstractButton* button(const SourcePickerView& view, const char* name) const
    {
        return view.findChild<QAbstractButton*>(QLatin1String(name));
    }
    void click(const SourcePickerView& view, const char* name) { QTest::mouseClick(button(view, name), Qt::LeftButton); }

    ScriptedDiscovery discovery;
    ScriptedSnapshots snapshots;
    // Built from snapshots and so declared after it; the destructor above waits for the workers
    // while both still exist.
    SourceThumbnailCache thumbnails{snapshots.snapshotter()};
    std::unique_ptr<AppState> state = makeState();
};

TEST_F(SourcePickerViewTest, EachKindListsItsSourcesInTheEnginesOrder)
{
    auto view = showPicker();
    ASSERT_EQ(discovery.calls, 1) << "showing the screen reloads";
    finishReload(*view, fourSources());
    // The state receives the full list; filtering by kind happens in the picker.
    EXPECT_EQ(state->availableSources(), fourSources());

    struct Case { Filter filter; const char* tab; std::vector<std::string> listed; };
    // A new picker already stands on displays, so with that row last each click changes the kind.
    const Case cases[] = {
        {Filter::window, "Windows", {"window-11", "window-12"}},
        {Filter::app, "Apps", {"app-org.example.Mail"}},
        {Filter::display, "Displays", {"display-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        click(*view, c.tab);
        EXPECT_EQ(view->filterMode(), c.filter);
        EXPECT_EQ(view->content(), Content::grid);
        EXPECT_EQ(ids(view->cards()), c.listed);
        EXPECT_TRUE(button(*view, c.tab)->isChecked());
    }
    EXPECT_EQ(view->findChild<QWidget*>("sourceGrid")->isVisible(), true);
}

TEST_F(SourcePickerViewTest, AKindWithoutSourcesShowsItsOwnSymbolAndTexts)
{
    auto view = showPicker();
    finishReload(*view, std::vector<CaptureSource>{displayOne()});
    ASSERT_EQ(view->content(), Content::grid);

    // The same three labels serve both kinds and are rewritten on a switch, so they can be looked
    // up once.
    const auto* title = view->findChild<QLabel*>("emptyTitle");
    const auto* subtitle = view->findChild<QLabel*>("emptySubtitle");
    const auto* symbol = view->findChild<QLabel*>("emptySymbol");
    // Null at first, so the first comparison passes for a drawn symbol; the second sets the Apps
    // symbol against the Windows one.
    QImage previousSymbol;
    for (const char* tab : {"Windows", "Apps"}) {
        SCOPED_TRACE(tab);
        click(*view, tab);
        const SourcePickerView::FilterInfo& info = SourcePickerView::info(view->filterMode());
        EXPECT_EQ(view->content(), Content::empty);
        EXPECT_TRUE(view->findChild<QWidget*>("emptyState")->isVisible());
        EXPECT_EQ(title->text(), localizedText(info.emptyTitleKey));
        EXPECT_EQ(subtitle->text(), localizedText(info.emptySubtitleKey));
        const QImage drawn = symbol->pixmap().toImage();
        EXPECT_FALSE(drawn.isNull());
        EXPECT_NE(drawn, previousSymbol) << "each kind has its own symbol";
        previousSymbol = drawn;
    }
    EXPECT_EQ(title->text(), "No apps found");
    click(*view, "Displays");
    EXPECT_EQ(view->content(), Content::grid) << "switching back shows the grid at once";
}

TEST_F(SourcePickerViewTest, AFailedDiscoveryShowsTheEmptyStateWithoutAnAlert)
{
    // Known sources are put in first, so the empty list afterwards shows that the failure removed
    // them.
    state->setAvailableSources(fourSources());
    auto view = showPicker();
    finishReload(*view, fail(CaptureEngineError{CaptureEngineError::Code::noShareableContent, {}}));
    EXPECT_TRUE(state->availableSources().empty());
    EXPECT_EQ(view->content(), Content::empty);
    EXPECT_EQ(state->lastError(), std::nullopt);
    EXPECT_FALSE(view->isLoadingSources());
}

TEST_F(SourcePickerViewTest, ASlowReloadShowsLoadingOnlyWhileNoSourcesAreKnown)
{
    auto view = showPicker();
    EXPECT_TRUE(view->isLoadingSources());
    EXPECT_EQ(view->content(), Content::loading);
    EXPECT_FALSE(button(*view, "refresh")->isEnabled());
    finishReload(*view, fourSources());
    EXPECT_EQ(view->content(), Content::grid);
    EXPECT_TRUE(button(*view, "refresh")->isEnabled());

    click(*view, "refresh");
    ASSERT_EQ(discovery.calls, 2);
    EXPECT_TRUE(view->isLoadingSources());
    EXPECT_EQ(view->content(), Content::grid) << "known sources stay on screen";
    EXPECT_EQ(view->cards().size(), 1u);
    EXPECT_FALSE(button(*view, "refresh")->isEnabled());
    // The spinner is a child widget of the refresh button, so it is found without a name.
    EXPECT_TRUE(button(*view, "refresh")->findChild<QWidget*>()->isVisible()) << "the small spinner turns";
    finishReload(*view, fourSources());
    EXPECT_FALSE(view->isLoadingSources());
    EXPECT_TRUE(button(*view, "refresh")->isEnabled());
}

// Start records what the grid shows chosen: a choice on another kind, or one a refresh
// dropped, is kept in the root state but not offered.
TEST_F(SourcePickerViewTest, StartIsOfferedOnlyForTheChoiceTheGridShows)
{
    auto view = showPicker();
    finishReload(*view, fourSources());
    // The cast gives access to drawnOpacity(), which the general button type lacks; it is
    // unchecked, so startRecording must be a SymbolTextButton.
    auto* start = static_cast<SymbolTextButton*>(button(*view, "startRecording"));
    EXPECT_FALSE(start->isEnabled()) << "nothing chosen yet";
    EXPECT_DOUBLE_EQ(start->drawnOpacity(), 0.4);
    // A disabled button ignores the click: no countdown starts and no error is raised.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state->lastError(), std::nullopt);

    click(*view, "Windows");
    // Index 1 counts within the kind shown: Windows lists window-11 and window-12.
    QTest::mouseClick(view->cards().at(1), Qt::LeftButton);
    EXPECT_EQ(state->selectedSourceID(), "window-12");
    EXPECT_TRUE(view->cards().at(1)->isSelected());
    EXPECT_FALSE(view->cards().at(0)->isSelected());
    EXPECT_TRUE(start->isEnabled());
    QTest::mouseClick(view->cards().at(1), Qt::LeftButton);
    EXPECT_TRUE(view->cards().at(1)->isSelected()) << "a second click keeps the choice";

    click(*view, "Displays");
    EXPECT_EQ(state->selectedSourceID(), "window-12");
    EXPECT_FALSE(view->cards().at(0)->isSelected());
    EXPECT_FALSE(start->isEnabled()) << "the chosen window is not on the kind shown";
    EXPECT_DOUBLE_EQ(start->drawnOpacity(), 0.4);
    click(*view, "Windows");
    EXPECT_TRUE(view->cards().at(1)->isSelected());
    EXPECT_TRUE(start->isEnabled());

    // The picker still stands on Windows, so a result with a display alone leaves its grid empty.
    // The id stays in the state but matches no card.
    click(*view, "refresh");
    finishReload(*view, std::vector<CaptureSource>{displayOne()});
    EXPECT_EQ(state->selectedSourceID(), "window-12") << "a reload never clears the choice";
    EXPECT_EQ(view->content(), Content::empty);
    EXPECT_FALSE(start->isEnabled()) << "the chosen window is gone";
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(state->lastError(), std::nullopt);
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Idle>());
}

// A new picker opens on the kind of the source chosen before (a window recorded last
// time), its card chosen and scrolled into view; a choice that is not listed leaves it on
// displays with nothing chosen and Start disabled.
TEST_F(SourcePickerViewTest, ANewPickerShowsTheChosenSourceOnItsKind)
{
    // Grows to 16 windows: window-11, window-12 and window-100 to window-113, whose last one lies
    // far down the grid.
    std::vector<CaptureSource> many = fourSources();
    for (int index = 0; index < 14; ++index)
        many.push_back(source("window-" + std::to_string(100 + index), CaptureSource::Kind::window,
                              "Window " + std::to_string(index), "Far down"));
    struct Case {
        const char* title;
        std::optional<std::string> chosen;
        Filter opensOn;
        bool startEnabled;
    };
    const Case cases[] = {
        {"the last window of a long list", "window-113", Filter::window, true},
        {"an app", "app-org.example.Mail", Filter::app, true},
        {"a window no longer listed", "window-999", Filter::display, false},
        {"nothing", std::nullopt, Filter::display, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // All rounds share one state, so the list and the choice are set afresh each time, before
        // the picker is built.
        state->setAvailableSources(many);
        state->setSelectedSourceID(c.chosen);
        auto view = showPicker();
        // A lower window leaves the last card out of sight unless the picker scrolls to it.
        view->resize(1200, 500);
        finishReload(*view, many);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->filterMode(), c.opensOn);
        // The raw value doubles as the tab's object name. Passing data() needs it to end in a null
        // character.
        EXPECT_TRUE(button(*view, SourcePickerView::info(c.opensOn).rawValue.data())->isChecked());
        EXPECT_EQ(button(*view, "startRecording")->isEnabled(), c.startEnabled);
        EXPECT_EQ(view->showsChosenCard(), c.startEnabled);
        if (c.startEnabled) {
            const auto chosen = std::find_if(view->cards().begin(), view->cards().end(),
                                             [](const SourceCard* card) { return card->isSelected(); });
            ASSERT_NE(chosen, view->cards().end());
            EXPECT_EQ((*chosen)->source().id, *c.chosen);
        }
    }
}

TEST_F(SourcePickerViewTest, StartRecordingBeginsTheCountdownOfTheChosenSource)
{
    auto view = showPicker();
    finishReload(*view, fourSources());
    QTest::mouseClick(view->cards().at(0), Qt::LeftButton);
    QTest::mouseClick(button(*view, "startRecording"), Qt::LeftButton);
    // The click starts the session at 3 and moves to the recording screen before it returns;
    // nothing is waited for.
    EXPECT_EQ(state->recording().phase(), RecordingPhase{RecordingPhase::CountingDown{3}});
    EXPECT_EQ(state->screen(), AppScreen::recording);
    // Ends the countdown here so that none is running when the fixture is taken down.
    state->recording().cancelCountdown();
}

TEST_F(SourcePickerViewTest, SwitchesWriteTheRootStateAndKeepTheirFlagsAcrossVisits)
{
    // Dropped first so that the old state is gone before the new one is built; assigning alone
    // would build the new one while the old still lived.
    state.reset();
    state = std::make_unique<AppState>(environmentValue);   // the root state's own first values
    struct Case { const char* name; bool (AppState::*read)() const; bool initially; };
    const Case cases[] = {
        {"systemAudio", &AppState::includesSystemAudio, true},
        {"microphone", &AppState::includesMicrophone, true},
        {"camera", &AppState::includesCamera, false},
    };
    {
        // This picker lives in the block alone, so it is destroyed before the second is built, and
        // the values the second shows have to come from the state.
        auto first = showPicker();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto* toggle = first->findChild<SymbolSwitch*>(QLatin1String(c.name));
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->isChecked(), c.initially);
            QTest::mouseClick(toggle, Qt::LeftButton);
            EXPECT_EQ(((*state).*c.read)(), !c.initially) << "changed at once";
        }
    }
    auto second = showPicker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(second->findChild<SymbolSwitch*>(QLatin1String(c.name))->isChecked(), !c.initially);
    }
    EXPECT_EQ(second->filterMode(), Filter::display) << "every new picker starts on displays";
}

// Where the desktop has no camera the Camera switch is off and greyed and the footer says
// so; the recording asks for no camera; the user's choice comes back with a camera.
TEST_F(SourcePickerViewTest, WithoutACameraTheCameraSwitchSaysSo)
{
    // The user's wish for a camera is set once and stays on through all rounds; what changes is
    // whether a camera is found.
    state->setIncludesCamera(true);
    auto view = showPicker();
    auto* camera = view->findChild<SymbolSwitch*>(QStringLiteral("camera"));
    auto* note = view->findChild<QLabel*>(QStringLiteral("noCameraNote"));
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(note, nullptr);
    // Both directions are covered, a camera appearing and going away. The last round ends without
    // one, which is what the picture saved below shows.
    for (const bool found : {false, true, false}) {
        SCOPED_TRACE(found ? "a camera" : "no camera");
        PermissionsState permissions = state->permissions();
        permissions.noCameraFound = !found;
        state->setPermissions(permissions);
        EXPECT_EQ(camera->isEnabled(), found);
        // The switch shows the wish and the presence of a camera together: includesCamera() stays
        // true while isChecked() follows found. The request below combines them the same way.
        EXPECT_EQ(camera->isChecked(), found);
        EXPECT_EQ(note->isVisible(), !found);
        EXPECT_EQ(note->text(), localizedText("source.toggle.webcam.none"));
        EXPECT_EQ(camera->accessibleDescription(), localizedText(found ? "source.toggle.webcam.hint" : "source.toggle.webcam.none"));
        EXPECT_TRUE(state->includesCamera()) << "the choice is kept";
        EXPECT_EQ(state->recordingRequest().includesCamera, found);
    }
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(view->grab().save(QString::fromStdString((folder / "source-picker-no-camera.png").string())));
}

// The preferences' recording defaults are how the picker's sound switches first stand.
TEST_F(SourcePickerViewTest, TheSoundSwitchesStartAsThePreferencesSay)
{
    struct Case { bool microphone, systemAudio; };
    // Both on is what a state starts with in the test of the switches, so these rows each turn at
    // least one off.
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.microphone << c.systemAudio);
        defaults.setValue(QStringLiteral("velnor.screen.includeMicrophone"), c.microphone);
        defaults.setValue(QStringLiteral("velnor.screen.includeSystemAudio"), c.systemAudio);
        // The preferences are read when a state is built, so it is built again after they are
        // written. The picker of the last round is already gone, as it belongs to the loop body.
        state.reset();
        state = std::make_unique<AppState>(environmentValue);
        auto picker = showPicker();
        EXPECT_EQ(picker->findChild<SymbolSwitch*>(QStringLiteral("microphone"))->isChecked(), c.microphone);
        EXPECT_EQ(picker->findChild<SymbolSwitch*>(QStringLiteral("systemAudio"))->isChecked(), c.systemAudio);
        EXPECT_FALSE(picker->findChild<SymbolSwitch*>(QStringLiteral("camera"))->isChecked());
    }
}

TEST_F(SourcePickerViewTest, ARefreshOutlivesTheScreenAndTheLastReloadToFinishWins)
{
    auto first = showPicker();
    finishReload(*first, fourSources());
    click(*first, "refresh");
    first.reset();   // the screen is left while its refresh runs

    auto second = showPicker();
    // Position 0 is the refresh whose screen is gone, position 1 the reload that the second picker
    // started on being shown.
    ASSERT_EQ(discovery.running.size(), 2u);
    // The second screen's reload ends first; the orphaned refresh ends last and wins.
    finishReload(*second, std::vector<CaptureSource>{displayOne()}, 1);
    // The first picker is gone and the second has finished loading, so the state's own signal is
    // what tells that the orphaned result has come in.
    QSignalSpy written(state.get(), &AppState::availableSourcesChanged);
    discovery.finish(0, SourcePickerView::DiscoveryResult(fourSources()));
    ASSERT_TRUE(waitForSignal(written, 10000));
    EXPECT_EQ(state->availableSources(), fourSources());
    EXPECT_EQ(second->cards().size(), 1u);

    // The reload of a showing ends with its screen.
    click(*second, "Windows");
    second.reset();
    auto third = showPicker();
    third.reset();
    ASSERT_EQ(discovery.running.size(), 1u);
    // Unlike a refresh, the reload begun by showing must not write once its screen is gone. An
    // empty list is handed in, so a write would wipe the four sources.
    discovery.finish(0, SourcePickerView::DiscoveryResult(std::vector<CaptureSource>{}));
    // Delivers anything still queued, so a late write would show before the check.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(state->availableSources(), fourSources());
}

TEST_F(SourcePickerViewTest, BackLeadsToTheWelcomeScreen)
{
    state->setScreen(AppScreen::sourcePicker);
    auto view = showPicker();
    click(*view, "back");
    EXPECT_EQ(state->screen(), AppScreen::welcome);
}

TEST_F(SourcePickerViewTest, NoTextOrAccessibleNameIsABareKey)
{
    auto view = showPicker();
    finishReload(*view, fourSources());
    for (const char* tab : {"Displays", "Windows", "Apps"}) {
        click(*view, tab);
        EXPECT_EQ(bareKeys(*view), QStringList()) << tab;
    }
    // Changed in the state without a reload: the picker, left on Apps by the loop, now has nothing
    // to list, so its empty texts are looked at too.
    state->setAvailableSources({});
    EXPECT_EQ(bareKeys(*view), QStringList());
    // Covers the texts of the kinds whose empty state was not opened above.
    for (const SourcePickerView::FilterInfo& info : SourcePickerView::filters()) {
        EXPECT_FALSE(looksLikeKey(localizedText(info.labelKey)));
        EXPECT_FALSE(looksLikeKey(localizedText(info.emptyTitleKey)));
        EXPECT_FALSE(looksLikeKey(localizedText(info.emptySubtitleKey)));
    }
}

// On a Wayland desktop the portal's kinds are one grid (no kinds to switch between) under
// a line on what Wayland keeps from the recording.
// Where a whole screen's picture cannot leave our windows out (no Composite on the X
// server, or a Wayland desktop), the picker says before the recording that the panel will
// be in it; where it can, or where no whole screen is offered, it says nothing.
TEST_F(SourcePickerViewTest, SaysBeforeRecordingWhenAWholeScreenWillShowThePanel)
{
    const CaptureSource portalScreen = source("portal-screen", CaptureSource::Kind::display, "Entire screen");
    const CaptureSource portalWindow = source("portal-window", CaptureSource::Kind::window, "A window");
    struct Case {
        const char* name;
        CapturePath path;
        bool keptOut;
        std::vector<CaptureSource> sources;
        Filter filter;
        bool said;
        const char* screenshot;
    };
    // The rows vary three things: whether our windows can be kept out, whether a whole screen is
    // among the sources, and the kind shown. X11 without Composite says it under displays but not
    // under windows; Wayland says it when the entire screen is offered but not for windows alone.
    const Case cases[] = {
        {"X11 with Composite", CapturePath::x11Grab, true, fourSources(), Filter::display, false,
         "source-picker-panel-kept-out.png"},
        {"X11 without Composite, displays", CapturePath::x11Grab, false, fourSources(), Filter::display, true,
         "source-picker-panel-in-picture.png"},
        {"X11 without Composite, windows", CapturePath::x11Grab, false, fourSources(), Filter::window, false, nullptr},
        {"Wayland offering the entire screen", CapturePath::screenCastPortal, false, {portalScreen, portalWindow},
         Filter::display, true, nullptr},
        {"Wayland offering windows only", CapturePath::screenCastPortal, false, {portalWindow}, Filter::display, false,
         nullptr},
    };
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values go into the environment before makeState(), so that the new state is built
        // with them.
        environmentValue.capturePath = c.path;
        environmentValue.keepsOwnWindowsOutOfDisplays = c.keptOut;
        state = makeState();
        auto view = showPicker();
        const auto* note = view->findChild<QLabel*>(QStringLiteral("ownWindowsNoteText"));
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isVisible()) << "nothing to say before any source is known";
        finishReload(*view, c.sources);
        view->setFilterMode(c.filter);
        EXPECT_EQ(view->showsOwnWindowsNote(), c.said);
        EXPECT_EQ(note->isVisible(), c.said);
        // The text is fixed and holds even while the label is hidden; visibility alone tells the
        // cases apart.
        EXPECT_EQ(note->text(), QStringLiteral("A recording of the whole screen will show the recording panel: this desktop "
                                               "cannot keep it out of the picture, so the panel stays small."));
        EXPECT_EQ(bareKeys(*view), QStringList());
        if (c.screenshot) {
            EXPECT_TRUE(view->grab().save(QString::fromStdString((folder / c.screenshot).string())));
        }
    }
}

TEST_F(SourcePickerViewTest, AWaylandDesktopShowsThePortalsCardsAndSaysWhatItCannotRecord)
{
    environmentValue.capturePath = CapturePath::screenCastPortal;
    state = makeState();
    auto view = showPicker();
    const std::vector<CaptureSource> cards{
        source("portal-screen", CaptureSource::Kind::display, "Entire screen", "Chosen on the desktop when recording starts"),
        source("portal-window", CaptureSource::Kind::window, "A window", "Chosen on the desktop when recording starts")};
    finishReload(*view, cards);

    EXPECT_TRUE(view->showsPortalCards());
    // The bar is not merely hidden, it does not exist on this desktop.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("filterBar")), nullptr);
    EXPECT_EQ(ids(view->cards()), (std::vector<std::string>{"portal-screen", "portal-window"}));
    const auto* note = view->findChild<QLabel*>(QStringLiteral("portalNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Wayland keeps clicks and keys from other programs: no keystrokes are shown, "
                                           "and auto-zoom follows the picture."));
    EXPECT_EQ(bareKeys(*view), QStringList());

    // Nothing to take a thumbnail of: each card draws its kind, in the brand's colour
    // (the unselected card has no coloured border that could account for it).
    QTest::mouseClick(view->cards()[1], Qt::LeftButton);
    // The click on the second card leaves the first unselected, which the colour count below
    // needs.
    EXPECT_EQ(state->selectedSourceID(), std::optional<std::string>("portal-window"));
    for (const SourceCard* card : view->cards())
        EXPECT_EQ(card->picture(), SourceCard::Picture::illustration) << card->source().id;
    const QImage unselected = view->cards()[0]->grab().toImage();
    // Counts pixels within a tolerance of 12 of the brand colour; more than 20 of them means a
    // drawing, not a few stray pixels.
    int branded = 0;
    for (int y = 0; y < unselected.height(); ++y) {
        for (int x = 0; x < unselected.width(); ++x)
            branded += nearColor(unselected.pixelColor(x, y), Brand::primary(), 12) ? 1 : 0;
    }
    EXPECT_GT(branded, 20) << "no drawing of the screen on the card";
    EXPECT_NE(view->cards()[0]->grab().toImage().copy(0, 0, 200, 120),
              view->cards()[1]->grab().toImage().copy(0, 0, 200, 120))
        << "the two kinds look alike";

    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(view->grab().save(QString::fromStdString((folder / "source-picker-wayland.png").string())));

    // A portal that offers nothing: the empty state speaks of the desktop's sharing, not of X11.
    click(*view, "refresh");
    // The state still stands for a portal desktop, so the texts differ from the per-kind ones such
    // as "No apps found".
    finishReload(*view, std::vector<CaptureSource>{});
    EXPECT_EQ(view->content(), Content::empty);
    const auto* title = view->findChild<QLabel*>("emptyTitle");
    const auto* subtitle = view->findChild<QLabel*>("emptySubtitle");
    EXPECT_EQ(title->text(), QStringLiteral("Nothing to share"));
    EXPECT_EQ(subtitle->text(), QStringLiteral("The desktop's screen-sharing service offers nothing to record. "
                                               "Check that it is running, then refresh."));
    EXPECT_TRUE(view->grab().save(QString::fromStdString((folder / "source-picker-wayland-empty.png").string())));

    // Waiting first lets a request that is still on a worker be recorded, so the empty list covers
    // the whole test.
    waitForWorkers();
    EXPECT_EQ(snapshots.askedSoFar(), std::vector<std::string>()) << "a portal card asked for a thumbnail";
}

// No fixture is needed, as the lookup is a static function of the picker. It compares exactly:
// "Displays" is found while "displays" gives no value, so a caller must handle nullopt.
TEST(SourceFilter, RawValuesNameTheCasesAndNothingElse)
{
    EXPECT_EQ(SourcePickerView::filterFromRawValue("Displays"), SourcePickerView::SourceFilter::display);
    EXPECT_EQ(SourcePickerView::filterFromRawValue("Windows"), SourcePickerView::SourceFilter::window);
    EXPECT_EQ(SourcePickerView::filterFromRawValue("Apps"), SourcePickerView::SourceFilter::app);
    EXPECT_EQ(SourcePickerView::filterFromRawValue("displays"), std::nullopt);
    EXPECT_EQ(SourcePickerView::filterFromRawValue(""), std::nullopt);
}

} // namespace
