// Pictures of the recording flow's screens and panel in build/screenshots.
#include "TestSupport/Workers.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Recording/RecordingFlowFixture.h"
#include "UI/Recording/RecordingHUDContent.h"
#include "UI/Recording/RecordingHUDPanelController.h"
#include "UI/Recording/RecordingView.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace std::chrono_literals;

// Keeps the picker's inputs in the test's hands: discovery ends when told to, and thumbnails are
// plain colours.
class RecordingScreenshots : public ::testing::Test, protected RecordingFlowFixture {
protected:
    // Runs before the members below are destroyed. Thumbnail workers call into `snapshots`, so
    // none may still be running when it goes away.
    ~RecordingScreenshots() override { waitForWorkers(); }

    // The picker over the window's own background, as the main window shows it.
    struct PickerOnBackground {
        // The window is held by value and owns the picker as its Qt parent, so the raw pointer is
        // valid as long as the window is. Widgets cannot be copied or moved, hence the unique_ptr
        // around the pair.
        QWidget window;
        SourcePickerView* picker;
    };
    std::unique_ptr<PickerOnBackground> showPicker()
    {
        auto shown = std::make_unique<PickerOnBackground>();
        shown->window.resize(1200, 760);
        shown->window.setAutoFillBackground(true);
        QPalette palette = shown->window.palette();
        palette.setColor(QPalette::Window, QColor(18, 18, 26));
        shown->window.setPalette(palette);
        shown->picker = new SourcePickerView(*state, discovery.discovery(), thumbnails, &shown->window);
        shown->picker->resize(1200, 760);
        shown->window.show();
        return shown;
    }

    ScriptedDiscovery discovery;
    ScriptedSnapshots snapshots;
    // Declared after `snapshots`, because the snapshotter keeps a pointer to it.
    SourceThumbnailCache thumbnails{snapshots.snapshotter()};
    std::unique_ptr<AppState> state = makeState();
};

TEST_F(RecordingScreenshots, ThePickerTheRecordingScreenAndThePanel)
{
    const std::vector<CaptureSource> sources{
        displayOne(), source("display-2", CaptureSource::Kind::display, "Display 2", "2560 \u00d7 1440"),
        source("window-3", CaptureSource::Kind::window, "A window with a very long title that does not fit", "Editor")};
    // Set before the picker exists, while no worker can be reading the map, since the lock is not
    // taken here. The other two sources have no colour and so get no picture.
    snapshots.colors["display-1"] = QColor(60, 110, 190);
    state->setSelectedSourceID("display-1");
    auto shown = showPicker();
    EXPECT_EQ(shown->picker->content(), SourcePickerView::Content::loading);
    screenshot(shown->window, "recording-picker-loading.png");
    // Created before the discovery is finished, so the change cannot slip past unseen.
    QSignalSpy taken(shown->picker, &SourcePickerView::isLoadingSourcesChanged);
    discovery.finish(sources);
    ASSERT_TRUE(waitForSignal(taken, 10000));
    // The picture reaching the cache is not enough for the grid: the remaining requests must end
    // and queued updates be handled before the screenshot.
    ASSERT_TRUE(waitUntil([&] { return thumbnails.image("display-1").has_value(); }));
    waitForWorkers();
    QCoreApplication::processEvents();
    screenshot(shown->window, "recording-picker-grid.png");
    // The three sources are two displays and a window, so filtering for apps leaves nothing to
    // show.
    shown->picker->setFilterMode(SourcePickerView::SourceFilter::app);
    screenshot(shown->window, "recording-picker-empty-apps.png");

    // The recording screen in the main window, phase by phase.
    defaults.setValue(ContentView::hasCompletedOnboardingKey, true);
    // Neither the state's environment nor setMainWindow() is given this controller here, so the
    // test shows and hides its panel by hand.
    RecordingHUDPanelController hud;
    MainWindow window(*state, shellClock, [] {});
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoro::Task<void> beginning = state->recording().beginCapture(state->recordingRequest(), state->recordingBundle());
    ASSERT_EQ(window.contentView().currentPage(), ContentView::Page::recording);
    auto* view = qobject_cast<RecordingView*>(window.contentView().currentScreen());
    ASSERT_NE(view, nullptr);
    screenshot(window, "recording-countdown.png");
    ASSERT_TRUE(countDownToRecording(*state));
    // 83.456 s into the recording, which the panel's clock shows as 1:23. The views pick it up at
    // their next tick, so both pictures wait for one.
    wallNow += 83456ms;
    QSignalSpy ticked(&view->ticker(), &QTimer::timeout);
    ASSERT_TRUE(ticked.wait(5000));
    screenshot(window, "recording-indicator.png");

    hud.show(*state);
    QSignalSpy hudTicked(&hud.content()->ticker(), &QTimer::timeout);
    ASSERT_TRUE(hudTicked.wait(5000));
    screenshot(*hud.panel(), "recording-hud.png");
    hud.hide();

    QCoro::Task<void> stopping = state->recording().stopCapture();
    // Checked and photographed before the event loop runs again, as the finalizing screen gives
    // way to the editor once the stop completes.
    ASSERT_EQ(view->display(), RecordingView::Display::finalizing);
    screenshot(window, "recording-finalizing.png");
    // Lets the stop finish while the window and its views still exist.
    ASSERT_TRUE(waitUntil([&] { return state->screen() == AppScreen::editor; }));
}

} // namespace
