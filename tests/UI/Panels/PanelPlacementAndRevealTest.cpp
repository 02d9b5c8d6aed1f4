/*
 * Checks where the export panel appears and what its rows offer once an export ends. Two table
 * tests call the placement functions directly with rectangles, while the fixture tests go through
 * the controller with real windows. The reveal tests bring a job to completion, click its button
 * and look at which of two routes was taken, the file manager or the opened folder. The last test
 * runs a real export from enqueue to a probed movie file.
 */
#include "ExportPanelFixtures.h"

#include "TestSupport/FakeFileManager.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Panels/ExportQueueView.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using JobState = ExportQueue::JobState;

// The origin lies 24 pixels in from the top and right edges. On the second screen x is 1920 + 2560
// - 360 - 24 = 4096, and an area starting at y 32 gives 32 + 24 = 56. The key window's screen wins
// over the primary one, and with neither there is no origin.
TEST(PanelPlacement, TopRightOfTheKeyWindowsScreenElseThePrimaryOne)
{
    struct Case {
        const char* name;
        std::optional<QRect> key;
        std::optional<QRect> primary;
        std::optional<QPoint> origin;
    };
    const QSize panel(360, 440);
    const Case cases[] = {
        {"key window on the primary screen", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), QPoint(1536, 24)},
        {"key window on a screen at x 1920", QRect(1920, 0, 2560, 1440), QRect(0, 0, 1920, 1080), QPoint(4096, 24)},
        {"no key window: the primary screen", std::nullopt, QRect(0, 0, 1920, 1080), QPoint(1536, 24)},
        {"a top panel takes 32 pixels", std::nullopt, QRect(0, 32, 1920, 1048), QPoint(1536, 56)},
        {"no screen at all: left where it is", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topRightPanelOrigin(c.key, c.primary, panel), c.origin);
    }
}

// In the corner the panel covers x 1536 to 1896 and y 24 to 464, so a window ending at x 1280
// leaves it there. Over a free area the margin is 12 pixels: 1600 - 360 - 12 = 1228 and 60 + 12 =
// 72. The height is the free height less both margins, 300 - 24 = 276, at most 440 and at least
// minimumPanelHeight, which replaces the 76 left by a free height of 100.
TEST(PanelPlacement, OverAFreeAreaOfTheKeyWindowOnlyWhereTheCornerWouldCoverIt)
{
    struct Case {
        const char* name;
        std::optional<QRect> frame;
        std::optional<QRect> free;
        std::optional<PanelPlacement> placed;
    };
    const QSize panel(360, 440);
    const QRect screen(0, 0, 1920, 1080);
    const Case cases[] = {
        {"no key window: the corner", std::nullopt, std::nullopt, PanelPlacement{QPoint(1536, 24), 440}},
        {"a window clear of the corner", QRect(0, 0, 1280, 720), QRect(0, 60, 960, 370), PanelPlacement{QPoint(1536, 24), 440}},
        {"a maximised window: over its free area", screen, QRect(0, 60, 1600, 700), PanelPlacement{QPoint(1228, 72), 440}},
        {"a short free area cuts the panel", screen, QRect(0, 60, 1000, 300), PanelPlacement{QPoint(628, 72), 276}},
        {"never under the least height", screen, QRect(0, 60, 1000, 100), PanelPlacement{QPoint(628, 72), minimumPanelHeight}},
        {"no free area: the corner", screen, std::nullopt, PanelPlacement{QPoint(1536, 24), 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelPlacement(screen, screen, c.frame, c.free, panel), c.placed);
    }
    // Without a screen there is no placement, even when a window frame and a free area are given.
    EXPECT_EQ(panelPlacement(std::nullopt, std::nullopt, screen, QRect(0, 0, 10, 10), panel), std::nullopt);
}

using ExportPanelPlacementTest = PanelFixture;

TEST_F(ExportPanelPlacementTest, ShowsOnTheScreenOfTheKeyWindow)
{
    QWidget mainWindow;
    mainWindow.setGeometry(2200, 200, 800, 500);
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    // The test relies on a display whose second screen starts at x 1920; the window at x 2200 lies
    // on it.
    ASSERT_EQ(mainWindow.screen()->geometry().x(), 1920);

    // Adding the job is enough to bring up the panel, so the main window must already be active
    // here for its screen to be chosen.
    add("Demo.mp4");
    EXPECT_EQ(controller.panel()->pos(), QPoint(1920 + 1536, 24));
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow);   // the panel took no focus
}

class RevealTest : public PanelFixture {
protected:
    // Takes one job through progress to completion and returns the reveal button of the first row.
    // It returns null when a wait fails or the button is missing, because ASSERT macros work only
    // in functions returning void; callers must check the result before clicking.
    QToolButton* completedReveal()
    {
        const QUuid id = add("Demo.mp4");
        if (!waitForProgress(id))
            return nullptr;
        exports.finish("Demo.mp4", {});
        if (!waitForState<JobState::Completed>(id))
            return nullptr;
        auto* view = controller.panel()->findChild<ExportQueueView*>();
        return view->rows().at(0)->findChild<QToolButton*>(QStringLiteral("jobReveal"));
    }
};

TEST_F(RevealTest, TheFileManagerShowsTheExportedFile)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    QSignalSpy shown(&fileManager, &FakeFileManager::itemsShown);
    OpenedUrls opened;
    QToolButton* reveal = completedReveal();
    ASSERT_NE(reveal, nullptr);
    QTest::mouseClick(reveal, Qt::LeftButton);   // the answer may come while the click is delivered
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    ASSERT_EQ(fileManager.shown.size(), 1);
    // The folder route must stay unused when the file manager has answered, or the user would get
    // two windows.
    EXPECT_TRUE(opened.urls.empty());
    EXPECT_EQ(fileManager.shown[0],
              QStringList{QUrl::fromLocalFile(QString::fromStdString((dir.path() / "Demo.mp4").string())).toString()});
}

// No FakeFileManager is created here, so the click has to fall back to opening the folder that
// holds the file, not the file itself.
TEST_F(RevealTest, WithoutAFileManagerServiceTheFolderOpens)
{
    OpenedUrls opened;
    QSignalSpy spy(&opened, &OpenedUrls::opened);
    QToolButton* reveal = completedReveal();
    ASSERT_NE(reveal, nullptr);
    QTest::mouseClick(reveal, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !spy.isEmpty(); }));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(std::filesystem::path(opened.urls[0].toLocalFile().toStdString()).lexically_normal(),
              dir.path().lexically_normal());
}

// The queue's own exporter on a real recording: the row ends "Finished", the completion is
// announced, the file is a movie.
TEST(ExportPanelWithRealExports, AFinishedExportIsShownAndAnnounced)
{
    ensurePanelApplication();
    TempDir dir;
    auto bundle = demoBundleOnDisk(dir.path(), 160, 90, 0.5);
    ASSERT_TRUE(bundle);

    // Declared after dir and so destroyed before it, while the folder the export writes to still
    // exists.
    RealExports real;
    const std::filesystem::path output = dir.path() / "Demo.mp4";
    const QUuid id = real.queue.enqueue(bundle, ExportConfiguration{output, ExportConfiguration::Container::mp4,
                                                               ExportConfiguration::Codec::h264, false,
                                                               ExportConfiguration::Preset::custom(320, 180, 30, 1'000'000)});
    ASSERT_TRUE(real.controller.isPanelVisible());
    ASSERT_TRUE(real.firstJobCompletes());
    EXPECT_EQ(real.queue.jobs().at(0).id, id);
    EXPECT_EQ(real.firstRowStatus(), "Finished \u2022 Demo");
    EXPECT_EQ(real.announcer.spoken, QStringList{"Export of Demo.mp4 completed"});
    const std::optional<ProbedMovie> movie = probeMovie(output);
    ASSERT_TRUE(movie);
    ASSERT_FALSE(movie->streams.empty());
    EXPECT_EQ(movie->streams[0].codecName, "h264");
    EXPECT_EQ(movie->streams[0].width, 320);
    EXPECT_EQ(movie->streams[0].height, 180);
    // Completion only schedules the hiding, so the panel is still due to close when the test ends.
    EXPECT_TRUE(real.controller.isAutoHidePending());
}

}   // namespace
