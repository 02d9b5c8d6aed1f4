/*
 * Drives the application state through opening projects: directly, on a worker, again, and with
 * folders that cannot be read. The fixture opens one project before each test, so a test starts
 * with a current bundle and one recent entry and looks at what the next open changes. Other tests
 * cover what the replaced bundle leaves behind, namely a pending save, a failing save or a queued
 * export. Saves are throttled on a clock that the tests move by hand, so whether a change is still
 * unsaved depends on the order of edits and clock steps.
 */
#include "TestSupport/AppFixtures.h"
#include "TestSupport/ProjectOnDisk.h"
#include "TestSupport/FakeFileManager.h"

#include "Document/Codec/JsonCodec.h"
#include "Export/ExportQueue.h"
#include "Strings/StringCatalog.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Gives the path as a percent-encoded file URL: a folder called "Not Mine.velnorscreen" ends in
// "Not%20Mine.velnorscreen".
std::string fileUrlText(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

// The state is a member built before the constructor's body runs, so the body can already open a
// project with it. Tests that need another project make its bundle themselves and compare with the
// one opened here.
class OpenProjectTest : public ::testing::Test, protected AppFixture {
protected:
    OpenProjectTest()
    {
        first = makeBundle("First");
        state.openProject(first);
        // An EXPECT, since the fatal ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_NE(state.currentBundle(), nullptr);
    }

    // The open dialog, cancelled each time it is asked.
    AppEnvironment dialogEnvironment()
    {
        AppEnvironment env = environment();
        env.chooseProject = [this](const QString&) {
            ++dialogsShown;
            return std::optional<std::filesystem::path>{};
        };
        return env;
    }

    // Declared before the state, whose dialog callback counts in it.
    int dialogsShown = 0;
    std::filesystem::path first;
    AppState state{dialogEnvironment()};
};

// The open under test is the one in the fixture's constructor.
TEST_F(OpenProjectTest, OpeningShowsTheEditorAndPutsTheProjectFirst)
{
    EXPECT_EQ(state.screen(), AppScreen::editor);
    EXPECT_EQ(state.currentBundle()->folder(), first);
    ASSERT_EQ(recents.projects().size(), 1u);
    EXPECT_EQ(recents.projects().front().bundlePath, first);
    EXPECT_EQ(state.lastError(), std::nullopt);
}

// A refused open must leave the bundle, the screen and the recent list as they were, and only
// raise an alert.
TEST_F(OpenProjectTest, ABundleThatDoesNotOpenLeavesTheCurrentProject)
{
    struct Case {
        const char* name;
        // Builds the folder when its turn comes and returns the path to open.
        std::function<std::filesystem::path()> make;
        std::string message;
    };
    const Case cases[] = {
        {"no project.json",
         [this] {
             std::filesystem::create_directories(dir.path() / "Empty.velnorscreen");
             return dir.path() / "Empty.velnorscreen";
         },
         "This isn't a Velnor Screen project."},
        {"schema version 2",
         [this] {
             Project newer = sampleProject("Newer");
             // The rest of the document is valid, so the version alone can cause the refusal.
             newer.schemaVersion = 2;
             const std::filesystem::path folder = dir.path() / "Newer.velnorscreen";
             std::filesystem::create_directories(folder);
             std::ofstream(folder / "project.json") << *encodeDocument(newer);
             return folder;
         },
         "Project was created in a newer version of Velnor Screen."},
    };
    // Compared as a pointer below: the same object must stay current, not a new bundle of the same
    // folder.
    const std::shared_ptr<ProjectBundle> current = state.currentBundle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the alert of the case before, so the one checked below belongs to this case.
        state.setLastError(std::nullopt);
        state.openProject(c.make());
        ASSERT_TRUE(state.lastError());
        EXPECT_EQ(state.lastError()->title, localizedString("app.error.openProject"));
        EXPECT_EQ(state.lastError()->message, c.message);
        EXPECT_EQ(actionTitles(*state.lastError()), (std::vector<std::string>{"Browse…", "Open in File Manager"}));
        EXPECT_EQ(state.currentBundle(), current);
        EXPECT_EQ(state.screen(), AppScreen::editor);
        EXPECT_EQ(recents.projects().size(), 1u);
    }
}

// Read on a worker: nothing changes until the project has been read, then it opens as a
// direct open does; a project nested deeper than any of ours fails there with its alert.
TEST_F(OpenProjectTest, OpeningInTheBackgroundEndsLikeADirectOpen)
{
    const std::filesystem::path second = makeBundle("Second");
    const std::shared_ptr<ProjectBundle> before = state.currentBundle();
    const QFuture<void> opening = state.openProjectInBackground(second);
    // The test has not gone back to the event loop since the call, so work queued for the main
    // thread cannot have run yet.
    EXPECT_EQ(state.currentBundle(), before) << "the bundle is made on the main thread once read";
    ASSERT_TRUE(waitForFuture(opening));
    ASSERT_NE(state.currentBundle(), nullptr);
    EXPECT_EQ(state.currentBundle()->folder(), second);
    EXPECT_EQ(state.screen(), AppScreen::editor);
    EXPECT_EQ(recents.projects().front().bundlePath, second);

    const std::filesystem::path deep = dir.path() / "Deep.velnorscreen";
    std::filesystem::create_directories(deep);
    // The brackets balance, so depth is the only thing wrong: 100,000 levels against a limit of
    // 64. The refusal must come from that limit, as a parser that recursed all the way could use
    // up the stack.
    std::ofstream(deep / "project.json") << std::string(100'000, '[') << std::string(100'000, ']');
    const std::shared_ptr<ProjectBundle> opened = state.currentBundle();
    // The future finishes for a failed open as well; the failure shows in lastError, not in the
    // future.
    ASSERT_TRUE(waitForFuture(state.openProjectInBackground(deep)));
    ASSERT_TRUE(state.lastError());
    EXPECT_EQ(state.lastError()->title, localizedString("app.error.openProject"));
    EXPECT_NE(state.lastError()->message.find("nested deeper than 64 levels"), std::string::npos)
        << state.lastError()->message;
    EXPECT_EQ(state.currentBundle(), opened);
}

TEST_F(OpenProjectTest, TheFailedOpenOffersTheDialogAndTheFolderItself)
{
    // The space in the name makes the URL compared at the end depend on percent encoding.
    const std::filesystem::path broken = dir.path() / "Not Mine.velnorscreen";
    std::filesystem::create_directories(broken);
    state.openProject(broken);
    ASSERT_TRUE(state.lastError());
    // A copy, so both handlers can still be run even if running one changes the state's error.
    const AppError error = *state.lastError();

    error.recoveryActions[0].handler();   // Browse…
    EXPECT_EQ(dialogsShown, 1);

    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    QSignalSpy shown(&fileManager, &FakeFileManager::itemsShown);
    error.recoveryActions[1].handler();   // Open in File Manager
    ASSERT_TRUE(waitForSignal(shown));
    EXPECT_EQ(fileManager.shown.front(), QStringList{QString::fromStdString(fileUrlText(broken))});
}

TEST_F(OpenProjectTest, ReopeningTheCurrentProjectGivesAFreshBundleAtTheFront)
{
    const std::filesystem::path second = makeBundle("Second");
    state.openProject(second);
    // Holding the old bundle also keeps its address taken, so the comparison after reopening
    // cannot be fooled by a new bundle placed at the same spot.
    const std::shared_ptr<ProjectBundle> before = state.currentBundle();
    // Set up after the second project is open, so it counts the reopening alone.
    QSignalSpy changed(&state, &AppState::currentBundleChanged);

    state.openProject(second);
    EXPECT_NE(state.currentBundle(), before);
    EXPECT_EQ(state.currentBundle()->folder(), second);
    EXPECT_EQ(changed.count(), 1);
    // First and Second: reopening moves an entry, it does not add another.
    ASSERT_EQ(recents.projects().size(), 2u);
    EXPECT_EQ(recents.projects().front().bundlePath, second);
}

TEST_F(OpenProjectTest, AChangeJustBeforeOpeningAnotherIsWritten)
{
    // The first edit is saved at once and starts the throttle; the second comes 200 ms later and
    // has to wait. The clock then stands still, so the second name can reach the disk only if
    // opening another project writes it.
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "Saved at once"; }));
    bundleClock.advance(200ms);
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "Waiting for the timer"; }));
    ASSERT_TRUE(state.currentBundle()->isSavePending());

    state.openProject(makeBundle("Second"));
    EXPECT_EQ(projectOnDisk(first).name, "Waiting for the timer");
    EXPECT_EQ(state.lastError(), std::nullopt);
}

// The project file's name taken by a folder with something in it: the atomic replace fails.
void breakProjectFile(const std::filesystem::path& bundle)
{
    // The file has to go first, as a folder cannot be created under a name that a regular file
    // holds.
    std::filesystem::remove(bundle / "project.json");
    std::filesystem::create_directories(bundle / "project.json" / "blocker");
}

TEST_F(OpenProjectTest, AFailedFlushIsReportedAndTheOpenGoesOn)
{
    // With no clock step between them, the first edit is saved and the second stays pending. The
    // project file is broken only afterwards, so the write that fails is the one made when the
    // next project opens.
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "Saved"; }));
    ASSERT_TRUE(state.session().edit("Rename", [](Project& p) { p.name = "Pending"; }));
    breakProjectFile(first);

    const std::filesystem::path second = makeBundle("Second");
    state.openProject(second);
    EXPECT_EQ(state.currentBundle()->folder(), second);
    ASSERT_TRUE(state.lastError());
    // The alert is about saving the old project; the new one did open.
    EXPECT_EQ(state.lastError()->title, localizedString("app.error.saveProject"));
    EXPECT_FALSE(state.lastError()->message.empty());
}

TEST_F(OpenProjectTest, AFailingDiskIsReportedOncePerAlert)
{
    breakProjectFile(first);
    QSignalSpy errors(&state, &AppState::lastErrorChanged);
    // Each call moves the clock past the throttle first, so the edit is written immediately
    // instead of waiting. The assertion inside returns from this lambda only, not from the test.
    const auto failingEdit = [this](const std::string& name) {
        bundleClock.advance(2s);   // saves at once, and fails
        ASSERT_TRUE(state.session().edit("Rename", [name](Project& p) { p.name = name; }));
    };

    failingEdit("A");
    ASSERT_TRUE(state.lastError());
    // Every alert here has the same title, so the id is what tells a new alert from the one
    // already showing.
    const Uuid shown = state.lastError()->id;
    EXPECT_EQ(state.lastError()->title, localizedString("app.error.saveProject"));
    failingEdit("B");
    EXPECT_EQ(state.lastError()->id, shown);   // not again while that alert shows
    EXPECT_EQ(errors.count(), 1);

    state.setLastError(std::nullopt);   // the user answered
    failingEdit("C");
    ASSERT_TRUE(state.lastError());
    EXPECT_NE(state.lastError()->id, shown);
}

// The queue receives the bundle as a shared pointer, so replacing the current bundle must not take
// the project away from a waiting job.
TEST_F(OpenProjectTest, AnExportOfAReplacedBundleStillCompletes)
{
    Project project = sampleProject("Exported");
    Clip clip = sampleClip("rec", 0, 0, 1);
    clip.sourceVideoPath = "media/rec.mov";
    clip.sourceSize = Size{160, 90};
    project.timeline.clips.push_back(clip);
    const std::filesystem::path exported = makeBundle("Exported", project);
    // The movie matches the clip: 160x90 and one second long.
    ASSERT_TRUE(makeColorMovie((exported / "media" / "rec.mov").string(), {"red"}, "160x90", 1.0));
    state.openProject(exported);

    const std::filesystem::path output = dir.path() / "out.mp4";
    const QUuid job = state.exportQueue().enqueue(
        state.currentBundle(), ExportConfiguration{output, ExportConfiguration::Container::mp4,
                                                   ExportConfiguration::Codec::h264, false,
                                                   ExportConfiguration::Preset::custom(160, 90, 25, 300'000)});
    EXPECT_EQ(exportPanel.enqueued, 1);
    state.openProject(first);   // before the job has started

    // A job that is not in the list counts as unfinished, so losing it would fail the wait instead
    // of passing it.
    const auto finished = [&] {
        for (const ExportQueue::Job& j : state.exportQueue().jobs())
            if (j.id == job)
                return j.state.isFinished();
        return false;
    };
    // The wait ends as soon as the job does; the long limit matters only on a slow or stuck
    // export.
    ASSERT_TRUE(waitUntil(finished, 5min));
    // Only one job was queued, so the front one is it. Comparing the whole state also checks the
    // output path.
    EXPECT_EQ(state.exportQueue().jobs().front().state,
              ExportQueue::JobState{ExportQueue::JobState::Completed{output}});
    EXPECT_GT(std::filesystem::file_size(output), 0u);
}

// An hour of slider drags leaves the state the project was opened in within reach: a version
// on opening, then at most one per five minutes of editing; the 30 newest stay.
TEST_F(OpenProjectTest, AnHourOfEditingKeepsTheOpenedStateAndOneVersionPerFiveMinutes)
{
    const std::filesystem::path folder = makeBundle("Hour");   // its creation is a version
    Project recorded = ProjectBundle::readFolder(folder).value();
    recorded.notes = "as recorded";   // written outside the app: no version holds it yet
    writeTextFile(folder / "project.json", encodeDocument(recorded).value());
    state.openProject(folder);
    ASSERT_NE(state.currentBundle(), nullptr);
    ProjectBundle& bundle = *state.currentBundle();
    // One version from the bundle's creation and one taken on opening, which holds the notes
    // written just above.
    ASSERT_EQ(bundle.listVersions().size(), 2u);

    // An edit every 30 s: each is saved at once.
    const auto editFor = [&](std::chrono::minutes length) {
        // The time in the notes is that at the start of each step, so an hour gives 120 edits,
        // from "drag at 0" to "drag at 3570". Both clocks move together by 30 s before each edit.
        for (auto at = 0s; at < length; at += 30s) {
            bundleClock.advance(30s);
            bundleClock.advanceWall(30s);
            ASSERT_TRUE(state.session().edit("Slider", [at](Project& p) { p.notes = "drag at " + std::to_string(at.count()); }));
            ASSERT_FALSE(bundle.isSavePending());
        }
    };
    editFor(60min);
    std::vector<VersionSnapshot> versions = bundle.listVersions();
    EXPECT_EQ(versions.size(), 2u + 12u) << "the creation, the opening and one per five minutes";
    std::vector<std::string> notes;
    for (const VersionSnapshot& version : versions)
        notes.push_back(bundle.loadVersion(version).value().notes);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "as recorded"), notes.end());
    // Newest first, each five minutes (ten edits) after the one before.
    for (std::size_t i = 0; i + 2 < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i], "drag at " + std::to_string(3570 - 300 * static_cast<int>(i)));
    }

    // Two more hours at one version per five minutes would bring 24 more, 38 in all, so the limit
    // has to drop the oldest.
    editFor(120min);
    EXPECT_EQ(bundle.listVersions().size(), ProjectBundle::maxVersions);
}

} // namespace
