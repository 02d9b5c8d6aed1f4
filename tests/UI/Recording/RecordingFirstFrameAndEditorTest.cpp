#include "UI/Editor/EditorWidget.h"
#include "UI/Recording/SourceCard.h"
#include "UI/Recording/SourcePickerView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Recording/DesktopRecordingFixture.h"
#include "TestSupport/TestWindows.h"
#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"

#include <QDialog>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class RecordingOnTheDesktop : public ::testing::Test, protected DesktopRecordingFixture {
protected:
    static void SetUpTestSuite() { ensureX11Application(); }

    RecordingOnTheDesktop() { state.setRecordingsRootDirectory(dir.path() / "Recordings"); }

    // Under the window manager: an X window of `colour` (painted by the X server itself
    // wherever it is uncovered), then the main window over it where asked, handed to the
    // panel, active.
    void setUpDesktop(const TestWindowSpec& window, QRect mainFrame)
    {
        ASSERT_TRUE(windowManager.isRunning());
        ASSERT_TRUE(windows.connected());
        windows.create(window);
        showMainWindow(mainFrame);
    }

    void showMainWindow(QRect frame)
    {
        hud.setMainWindow(&window);
        window.setGeometry(frame);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Records `source` with the countdown on the test's timers until `whileRecording` has
    // run, then stops; the editor is shown on the new clip's project at the end.
    void record(const CaptureSource& source, const std::function<void()>& whileRecording)
    {
        state.setAvailableSources({source});
        state.setSelectedSourceID(source.id);
        state.setIncludesMicrophone(false);
        state.setIncludesSystemAudio(false);
        QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
        for (int second = 0; second < 3; ++second)
            timers.advance(1s);
        ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); }, 20s));
        whileRecording();
        QCoro::Task<void> stopping = state.recording().stopCapture();
        ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Idle>(); }, 30s));
        ASSERT_EQ(state.screen(), AppScreen::editor);
        ASSERT_EQ(state.lastError(), std::nullopt);
    }

    std::optional<CaptureSource> discovered(const std::function<bool(const CaptureSource&)>& wanted)
    {
        auto sources = CaptureEngine::discoverSources();
        if (!sources)
            return std::nullopt;
        const auto found = std::find_if(sources->begin(), sources->end(), wanted);
        return found == sources->end() ? std::nullopt : std::optional(*found);
    }

    std::filesystem::path recordedMovie() const
    {
        const Project& project = state.currentBundle()->project();
        return state.currentBundle()->folder() / project.timeline.clips.back().sourceVideoPath;
    }

    TestWindows windows;
    AppState state{environmentValue};
    MainWindow window{state, shellClock, [] {}};
};

// A display recording begins after the main window (with the countdown's "1") has left the
// screen: where it stood, frame 0 shows only the backdrop below it.
TEST_F(RecordingOnTheDesktop, TheFirstFrameOfADisplayRecordingShowsNothingOfTheMainWindow)
{
    // Nothing stale of the main window can remain where the server paints the backdrop.
    const QColor backdrop(0, 200, 0);
    setUpDesktop({std::string("Backdrop"), "Backdrop", backdrop, 0, 0, 1920, 1080}, QRect(300, 220, 1200, 760));
    const WId mainId = window.winId();
    ASSERT_TRUE(waitUntil([&] { return isViewable(mainId); }, 10s));
    const QRect mainArea = serverGeometry(mainId);
    const auto display = discovered([](const CaptureSource& s) { return s.kind == CaptureSource::Kind::display; });
    ASSERT_TRUE(display);

    record(*display, [&] { EXPECT_FALSE(isViewable(mainId)); });

    const std::vector<unsigned char> frame = decodedRgbFrame(recordedMovie(), 0, 1920, 1080);
    ASSERT_EQ(frame.size(), 1920u * 1080u * 3u);
    // Inside the window's place, a few pixels from its edges (colour is kept at half
    // resolution, so edges blur): every pixel is the backdrop's green.
    int foreign = 0;
    const QRect inside = mainArea.adjusted(4, 4, -4, -4);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const unsigned char* p = &frame[(static_cast<std::size_t>(y) * 1920 + static_cast<std::size_t>(x)) * 3];
            if (!nearColor(QColor(p[0], p[1], p[2]), backdrop, 40))
                ++foreign;
        }
    }
    EXPECT_EQ(foreign, 0) << "pixels of the main window in frame 0, in " << inside.width() << " x " << inside.height();
}

// Counts the pixels of `area` (a few pixels in from its edges: colour is kept at half
// resolution) in an RGB frame that are not near `colour`.
int pixelsUnlike(const std::vector<unsigned char>& frame, int frameWidth, QRect area, QColor colour)
{
    int unlike = 0;
    const QRect inside = area.adjusted(4, 4, -4, -4);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const unsigned char* p = &frame[(static_cast<std::size_t>(y) * frameWidth + static_cast<std::size_t>(x)) * 3];
            if (!nearColor(QColor(p[0], p[1], p[2]), colour, 40))
                ++unlike;
        }
    }
    return unlike;
}

// A display recording stopped with the panel's own Stop button, pressed through the X
// server: the panel is on the screen but in no frame, the press on it is in no track (a
// click on the desktop is), the cursor track starts where the pointer stood, and the
// movie ends at the press.
TEST_F(RecordingOnTheDesktop, ADisplayRecordingStoppedFromThePanelHoldsNothingOfIt)
{
    const QColor backdrop(0, 200, 0);
    setUpDesktop({std::string("Backdrop"), "Backdrop", backdrop, 0, 0, 1920, 1080}, QRect(300, 220, 1200, 760));
    const auto display = discovered([](const CaptureSource& s) { return s.kind == CaptureSource::Kind::display; });
    ASSERT_TRUE(display);
    state.setAvailableSources({*display});
    state.setSelectedSourceID(display->id);
    state.setIncludesMicrophone(false);
    state.setIncludesSystemAudio(false);
    ASSERT_TRUE(commandOutput("xdotool mousemove --sync 640 700"));

    const auto begun = std::chrono::steady_clock::now();
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    for (int second = 0; second < 3; ++second)
        timers.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); }, 20s));
    ASSERT_NE(hud.panel(), nullptr);
    const WId panelId = hud.panel()->winId();
    ASSERT_TRUE(waitUntil([&] { return isViewable(panelId); }, 10s));
    const QRect panelArea = serverGeometry(panelId);
    auto* stop = hud.panel()->findChild<QWidget*>(QStringLiteral("hudStop"));
    ASSERT_NE(stop, nullptr);
    const QPoint stopAt = stop->mapToGlobal(stop->rect().center());
    ASSERT_TRUE(panelArea.contains(stopAt));

    // The screen itself shows the panel (so its absence below is not an accident of colour).
    QImage screen;
    const auto panelOnScreen = [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
        if (screen.width() != 1920 || screen.bytesPerLine() != 1920 * 3)
            return false;
        const std::vector<unsigned char> pixels(screen.constBits(), screen.constBits() + screen.sizeInBytes());
        return pixelsUnlike(pixels, 1920, panelArea, backdrop) > 0;
    };
    ASSERT_TRUE(waitUntil(panelOnScreen, 10s));
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(screen.save(QString::fromStdString((folder / "display-recording-panel-1-screen.png").string())));

    ASSERT_TRUE(commandOutput("xdotool mousemove --sync 200 900 click 1"));
    // Stop acts as it goes down: the recording has stopped before the button comes up.
    ASSERT_TRUE(commandOutput("xdotool mousemove --sync " + std::to_string(stopAt.x()) + " " + std::to_string(stopAt.y())
                              + " mousedown 1"));
    ASSERT_TRUE(waitUntil([&] { return !state.recording().phase().is<RecordingPhase::Recording>(); }, 30s));
    ASSERT_TRUE(commandOutput("xdotool mouseup 1"));
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Idle>(); }, 30s));
    const double stoppedWithin = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    ASSERT_EQ(state.screen(), AppScreen::editor);
    ASSERT_EQ(state.lastError(), std::nullopt);

    const Clip& clip = state.currentBundle()->project().timeline.clips.back();
    const std::filesystem::path bundle = state.currentBundle()->folder();
    const TrackBound bound = TrackBound::forRecording(ProjectTime{60});
    const auto cursor = CursorTrack::read(bundle / clip.sourceCursorPath.value_or(""), bound);
    const auto events = EventTrack::read(bundle / clip.sourceEventsPath.value_or(""), bound);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(events);
    ASSERT_FALSE(cursor->samples.empty());
    EXPECT_EQ(cursor->samples.front(), (CursorSample{ProjectTime{0}, 640, 700, 0}));

    bool desktopClick = false;
    for (const InputEvent& event : events->events) {
        std::visit(
            [&](const auto& e) {
                if constexpr (requires { e.x; }) {
                    EXPECT_FALSE(panelArea.contains(QPoint(int(e.x), int(e.y))))
                        << event.caseName() << " on the panel at " << e.x << ", " << e.y;
                    desktopClick = desktopClick || (event.isClick() && e.x == 200 && e.y == 900);
                }
            },
            event.value);
    }
    EXPECT_TRUE(desktopClick);

    // The movie ends at the press: its last frame lies no more than a frame before the move
    // onto Stop, which came just before it, however few frames the grab kept up with; and
    // it holds nothing from after the stop.
    const std::vector<ProbedPacket> packets = probedPackets(recordedMovie(), "v:0");
    ASSERT_FALSE(packets.empty());
    double lastFrame = 0;
    for (const ProbedPacket& packet : packets)
        lastFrame = std::max(lastFrame, packet.seconds);
    const double onStop = cursor->samples.back().time.seconds;
    EXPECT_EQ(cursor->samples.back().x, stopAt.x());
    EXPECT_GE(lastFrame, onStop - 1.0 / 60);
    EXPECT_LT(lastFrame, stoppedWithin);

    for (const double at : {0.0, lastFrame / 2, lastFrame}) {
        const std::vector<unsigned char> frame = decodedRgbFrame(recordedMovie(), at, 1920, 1080);
        ASSERT_EQ(frame.size(), 1920u * 1080u * 3u);
        EXPECT_EQ(pixelsUnlike(frame, 1920, panelArea, backdrop), 0) << "pixels of the panel in the frame at " << at << " s";
        if (at == lastFrame) {
            const QImage last(frame.data(), 1920, 1080, 1920 * 3, QImage::Format_RGB888);
            EXPECT_TRUE(last.save(QString::fromStdString((folder / "display-recording-panel-2-last-frame.png").string())));
        }
    }
}

// A window recording, stopped, and the editor open on it: the clip has the window's size,
// its movie shows the window, and the editor's preview draws it.
TEST_F(RecordingOnTheDesktop, AWindowRecordingStopsIntoTheEditor)
{
    const QColor orange(240, 140, 20);
    setUpDesktop({std::string("Recorded Window"), "RecordedWindow", orange, 160, 140, 640, 400}, QRect(620, 200, 1200, 760));
    std::optional<CaptureSource> source;
    ASSERT_TRUE(waitUntil(
        [&] {
            source = discovered([](const CaptureSource& s) { return s.title == "Recorded Window"; });
            return source.has_value();
        },
        10s));
    EXPECT_EQ(source->kind, CaptureSource::Kind::window);

    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    record(*source, [&] {
        ASSERT_NE(hud.panel(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return isViewable(hud.panel()->winId()); }, 10s));
        // The desktop as the recording ends: the window being recorded and the panel.
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((folder / "window-recording-1-stopping.png").string())));
    });

    const Project& project = state.currentBundle()->project();
    ASSERT_EQ(project.timeline.clips.size(), 1u);
    EXPECT_EQ(project.timeline.clips.front().sourceSize, (Size{640, 400}));
    const std::vector<unsigned char> frame = decodedRgbFrame(recordedMovie(), 0, 640, 400);
    ASSERT_EQ(frame.size(), 640u * 400u * 3u);
    const unsigned char* centre = &frame[(200u * 640u + 320u) * 3u];
    EXPECT_TRUE(nearColor(QColor(centre[0], centre[1], centre[2]), orange, 30));

    ASSERT_TRUE(waitUntil([&] { return window.contentView().currentPage() == ContentView::Page::editor; }, 30s));
    auto* editor = qobject_cast<EditorWidget*>(window.contentView().currentScreen());
    ASSERT_NE(editor, nullptr);
    // The preview draws the recording: the window's colour shows in it.
    const auto previewShowsTheWindow = [&] {
        const QImage shown = editor->preview()->grab().toImage();
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                if (nearColor(pixelColor(shown, x, y), orange, 30))
                    return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(previewShowsTheWindow, 30s));
    screenshot(window, "window-recording-2-editor.png");
}

// After a window recording, New Recording shows that window chosen on the Windows tab, and
// Start records it; on the Displays tab with no display chosen Start is disabled, and once
// a display is chosen it records the display.
TEST_F(RecordingOnTheDesktop, AfterAWindowRecordingThePickerStartsWhatItShowsChosen)
{
    const QColor orange(240, 140, 20);
    setUpDesktop({std::string("Recorded Window"), "RecordedWindow", orange, 160, 140, 640, 400}, QRect(620, 200, 1200, 760));
    std::optional<CaptureSource> recorded;
    ASSERT_TRUE(waitUntil(
        [&] {
            recorded = discovered([](const CaptureSource& s) { return s.title == "Recorded Window"; });
            return recorded.has_value();
        },
        10s));
    record(*recorded, [] {});
    ASSERT_EQ(state.currentBundle()->project().timeline.clips.back().sourceSize, (Size{640, 400}));

    SourcePickerView* picker = nullptr;
    const auto openPicker = [&] {
        state.newRecording();
        picker = qobject_cast<SourcePickerView*>(window.contentView().currentScreen());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !picker->isLoadingSources() && !picker->cards().empty(); }, 20s));
        QCoreApplication::processEvents();
    };
    const auto startThroughThePicker = [&] {
        QTest::mouseClick(picker->findChild<QAbstractButton*>("startRecording"), Qt::LeftButton);
        ASSERT_EQ(state.screen(), AppScreen::recording);
        for (int second = 0; second < 3; ++second)
            timers.advance(1s);
        ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); }, 20s));
        QCoro::Task<void> stopping = state.recording().stopCapture();
        ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Idle>(); }, 30s));
        ASSERT_EQ(state.lastError(), std::nullopt);
    };
    QAbstractButton* start = nullptr;

    openPicker();
    start = picker->findChild<QAbstractButton*>("startRecording");
    EXPECT_EQ(picker->filterMode(), SourcePickerView::SourceFilter::window);
    EXPECT_TRUE(picker->findChild<QAbstractButton*>("Windows")->isChecked());
    EXPECT_TRUE(picker->showsChosenCard());
    EXPECT_TRUE(start->isEnabled());
    screenshot(window, "picker-after-window-recording.png");
    startThroughThePicker();
    ASSERT_EQ(state.currentBundle()->project().timeline.clips.size(), 2u);
    EXPECT_EQ(state.currentBundle()->project().timeline.clips.back().sourceSize, (Size{640, 400}));

    openPicker();
    start = picker->findChild<QAbstractButton*>("startRecording");
    QTest::mouseClick(picker->findChild<QAbstractButton*>("Displays"), Qt::LeftButton);
    EXPECT_FALSE(picker->showsChosenCard());
    EXPECT_FALSE(start->isEnabled()) << "no display is chosen";
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    screenshot(window, "picker-displays-nothing-chosen.png");

    SourceCard* display = picker->cards().front();
    ASSERT_EQ(display->source().kind, CaptureSource::Kind::display);
    QTest::mouseClick(display, Qt::LeftButton);
    EXPECT_TRUE(picker->showsChosenCard());
    EXPECT_TRUE(start->isEnabled());
    startThroughThePicker();
    ASSERT_EQ(state.currentBundle()->project().timeline.clips.size(), 3u);
    EXPECT_EQ(state.currentBundle()->project().timeline.clips.back().sourceSize, (Size{1920, 1080}));
}

} // namespace
