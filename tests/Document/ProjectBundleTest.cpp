/*
 * Exercises the life of a project bundle on disk: creating, changing, saving, failing to save, and
 * opening. Each test works in its own temporary folder with a fake clock, so the one-second
 * spacing of saves is steered by clock.advance(): a change a second or more after the last save is
 * written inside update(), an earlier one waits for a real timer, a flush or the bundle's
 * destruction. Results are read back from project.json rather than from memory. Log lines are
 * collected through a sink that the fixture installs and removes.
 */
#include "Document/Codec/JsonCodec.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include "TestSupport/BundleTestSupport.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/MemoryLimit.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Filled by collectLogLine(), a plain function that cannot capture a fixture member, so the vector
// lives at file level and SetUp() empties it for each test.
std::vector<std::string> logLines;
void collectLogLine(std::string_view line)
{
    logLines.emplace_back(line);
}

// Gives each test a fresh folder, a fake clock and an empty log. The sink is global state, so it
// must be taken out again after each test.
class ProjectBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureBundleGuiApplication();
        logLines.clear();
        Log::setSink(collectLogLine);
    }
    // The locals of a test body are destroyed before this runs, so a save made by a closing bundle
    // still reaches logLines.
    void TearDown() override { Log::setSink(nullptr); }

    // A bundle saved once, by ensureOnDisk(), at the fake clock's present.
    std::unique_ptr<ProjectBundle> createdBundle(const std::string& name = "Demo")
    {
        auto bundle = std::make_unique<ProjectBundle>(dir.path() / (name + ".velnorscreen"), sampleProject(name),
                                                      clock.clock());
        const auto created = bundle->ensureOnDisk();
        EXPECT_TRUE(created) << created.error().description();
        return bundle;
    }

    // Decodes the file afresh, so it shows what was really written and not what the bundle holds
    // in memory. Unreadable text fails the test and gives a default Project, which lets the caller
    // go on without touching an empty result.
    Project projectOnDisk(const ProjectBundle& bundle) const
    {
        const auto project = decodeDocument<Project>(readText(bundle.projectJSONPath()));
        EXPECT_TRUE(project) << project.error().description();
        return project.value_or(Project{});
    }

    TempDir dir;
    FakeClock clock;
};

TEST_F(ProjectBundleTest, EnsureOnDiskMakesTheLayoutAndReopensEqual)
{
    auto bundle = createdBundle();
    for (const char* entry : {"project.json", "preview.jpg", "media", "thumbnails", "exports", "versions"})
        EXPECT_TRUE(fs::exists(bundle->folder() / entry)) << entry;
    EXPECT_FALSE(bundle->isSavePending());

    // The clock has not moved since the bundle was created, so this change is held back and it is
    // the flush that writes it.
    bundle->update([](Project& p) { p.timeline.add(sampleClip("one", 0, 0, 2)); });
    ASSERT_TRUE(bundle->flushPendingSave());
    const auto reopened = ProjectBundle::load(bundle->folder(), clock.clock());
    ASSERT_TRUE(reopened) << reopened.error().description();
    EXPECT_TRUE((*reopened)->project() == bundle->project());
    EXPECT_EQ((*reopened)->folder(), bundle->folder());

    // Everything exists already: ensureOnDisk() succeeds and saves again.
    const std::size_t versionsBefore = bundle->listVersions().size();
    // With a full interval gone by, the next save is due to add a version. The count going up by
    // one therefore shows that ensureOnDisk() saved even though nothing was missing.
    clock.advance(ProjectBundle::versionInterval);
    ASSERT_TRUE(bundle->ensureOnDisk());
    EXPECT_EQ(bundle->listVersions().size(), versionsBefore + 1);
}

TEST_F(ProjectBundleTest, ChangesWithinASecondAreWrittenOnceWhenTheSecondIsOver)
{
    // The timer never fires early, so the earliest start is exact; a busy machine may
    // start it late, so the latest is only bounded by the wait below (an hour would fail it).
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration sinceSave;
        std::optional<std::chrono::milliseconds> earliest; // real time from the change to the save's start; none: at once
    };
    // The wait is what is left of the second after the last save: 1 s less 0.3 s gives 0.7 s. With
    // the clock an hour back the same sum would give an hour and a second, so the wait must be
    // capped at one second. Exactly 1 s already counts as over. The lower bounds sit 10 ms below
    // the nominal 700 and 1000 ms.
    const Case cases[] = {
        {"0.3 s after the save: written 0.7 s later", 300ms, 690ms},
        {"the clock ran back an hour: written within a second", -1h, 990ms},
        {"1 s after the save: written at once", 1s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<qint64> savedAfter;
        auto bundle = createdBundle(c.name);
        clock.advance(c.sinceSave);
        // Real time, unlike the fake clock, which stands still from here on. It starts before the
        // first change, so the measured time cannot come out shorter than the timer's wait.
        QElapsedTimer sinceChange;
        sinceChange.start();
        for (int i = 0; i < 11; ++i)
            bundle->update([&](Project& p) { p.notes = "change " + std::to_string(i); });
        const auto saved = [&] { return projectOnDisk(*bundle).notes.starts_with("change "); };
        // The first of the eleven changes is saved inside update() and starts a new second. The
        // other ten fall within it, so the file still holds "change 0".
        if (!c.earliest) {
            EXPECT_TRUE(saved());
            EXPECT_EQ(projectOnDisk(*bundle).notes, "change 0");
            continue;
        }
        EXPECT_FALSE(saved());
        EXPECT_TRUE(bundle->isSavePending());
        // Seen on disk once it is written, which is after it started.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                if (!saved())
                    return false;
                savedAfter = sinceChange.elapsed();
                return true;
            },
            60s));
        ASSERT_TRUE(savedAfter);
        EXPECT_GE(*savedAfter, c.earliest->count());
        EXPECT_EQ(projectOnDisk(*bundle).notes, "change 10");
        // One save wrote all eleven changes, and nothing is left for the timer to write.
        EXPECT_FALSE(bundle->isSavePending());
    }
}

TEST_F(ProjectBundleTest, TheFirstChangeAfterOpeningIsSavedAtOnce)
{
    // The temporary bundle is gone at the end of this line, so only the copied path is left and
    // the project is then opened by a second bundle.
    const fs::path url = createdBundle()->folder();
    const auto opened = ProjectBundle::load(url, clock.clock());
    ASSERT_TRUE(opened);
    (*opened)->update([](Project& p) { p.name = "Renamed"; });
    // The clock still stands at the moment of the creating save, yet the change is not held back:
    // a bundle just loaded does not count that earlier save as its own.
    EXPECT_EQ(projectOnDisk(**opened).name, "Renamed");
    EXPECT_FALSE((*opened)->isSavePending());
}

TEST_F(ProjectBundleTest, APendingChangeIsWrittenOnFlushAndOnDestruction)
{
    auto bundle = createdBundle();
    // Copied now, because the bundle no longer exists when the file is read for the last time.
    const fs::path file = bundle->projectJSONPath();
    clock.advance(200ms);
    bundle->update([](Project& p) { p.notes = "flushed"; });
    EXPECT_TRUE(bundle->isSavePending());
    ASSERT_TRUE(bundle->flushPendingSave());
    EXPECT_EQ(projectOnDisk(*bundle).notes, "flushed");
    ASSERT_TRUE(bundle->flushPendingSave()); // nothing pending: writes nothing and succeeds

    // Only 200 ms after the flush, so the change is still pending when reset() destroys the
    // bundle, and the destructor has to write it.
    clock.advance(200ms);
    bundle->update([](Project& p) { p.notes = "written on close"; });
    bundle.reset();
    EXPECT_EQ(decodeDocument<Project>(readText(file))->notes, "written on close");
}

TEST_F(ProjectBundleTest, AFailedSaveIsSignalledAndLeavesTheFileByteForByte)
{
    std::vector<ProjectBundleError> failures; // outlives the bundle, which reports on destruction too
    auto bundle = createdBundle();
    QObject::connect(bundle.get(), &ProjectBundle::saveFailed,
                     [&](const ProjectBundleError& error) { failures.push_back(error); });

    struct Case {
        const char* name;
        std::function<void(Project&)> change;
        std::function<void()> sabotage;
        ProjectBundleError::Code code;
    };
    // The name under which a save first writes its text. A folder standing there, with another
    // inside so that it is not empty, keeps the file from being made.
    const fs::path blocker = bundle->folder() / "project.json.new";
    // Three cases fail before any file is replaced because of the project itself: JSON has no form
    // for NaN or infinity, and notes of 64 MiB plus one byte exceed the limit even without the
    // rest of the text. The last fails in the file system.
    const Case cases[] = {
        {"a NaN in the project",
         [](Project& p) { p.canvasSize.width = std::numeric_limits<double>::quiet_NaN(); }, [] {},
         ProjectBundleError::Code::encodingFailed},
        {"an infinite clip speed",
         [](Project& p) { p.timeline.add(sampleClip("fast", 0, 0, 1, std::numeric_limits<double>::infinity())); },
         [] {}, ProjectBundleError::Code::encodingFailed},
        {"a project larger than opening accepts",
         [](Project& p) { p.notes.assign((std::size_t{64} << 20) + 1, 'x'); }, [] {},
         ProjectBundleError::Code::fileTooLarge},
        {"the temporary file cannot be made",
         [](Project& p) { p.notes = "blocked"; },
         [&] { fs::create_directories(blocker / "inside"); }, ProjectBundleError::Code::fileSystem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        logLines.clear();
        c.sabotage();
        const std::string before = readText(bundle->projectJSONPath());
        // Two seconds on, the save runs inside update(), so the failure has been signalled and
        // logged by the time update() returns and no event loop is needed.
        clock.advance(2s);
        // Kept so that the bad change can be undone; the cases share one bundle, and each has to
        // start from a project that can be saved.
        const Project good = bundle->project();
        bundle->update(c.change);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].code, c.code);
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_EQ(logLines[0], "[ProjectBundle] save failed: " + failures[0].description());
        EXPECT_EQ(readText(bundle->projectJSONPath()), before);
        // A failed save leaves the change pending, so it is not lost and can still be written
        // later.
        EXPECT_TRUE(bundle->isSavePending());

        // The next change saves at once again; here it puts things right.
        fs::remove_all(blocker);
        // Everything but modifiedAt goes back to the last good state. The blocking folder is
        // already gone, and removing it is harmless in the cases that never made it.
        bundle->update([&](Project& p) {
            const Date modified = p.modifiedAt;
            p = good;
            p.modifiedAt = modified;
        });
        // The clock has not moved since the failure, so a failed save does not start a new second
        // of waiting.
        EXPECT_FALSE(bundle->isSavePending());
        EXPECT_EQ(failures.size(), 1u);
        EXPECT_TRUE(projectOnDisk(*bundle) == bundle->project());
    }
}

TEST_F(ProjectBundleTest, AFailedTimerSaveIsLoggedAndSignalled)
{
    std::vector<ProjectBundleError> failures; // outlives the bundle, which reports on destruction too
    auto bundle = createdBundle();
    QObject::connect(bundle.get(), &ProjectBundle::saveFailed,
                     [&](const ProjectBundleError& error) { failures.push_back(error); });
    // At 900 ms the change is 100 ms too early to be saved at once, which leaves the save to the
    // timer.
    clock.advance(900ms);
    // The frame rate is valid and only the height cannot be encoded. Finding 60 in the file
    // afterwards shows that no part of the change was written.
    bundle->update([](Project& p) { p.frameRate = 30; p.canvasSize.height = std::numeric_limits<double>::infinity(); });
    ASSERT_TRUE(processEventsUntil([&] { return !failures.empty(); }, 60s));
    EXPECT_EQ(failures[0].code, ProjectBundleError::Code::encodingFailed);
    ASSERT_FALSE(logLines.empty());
    // A save run by the timer logs "debounced save failed", while one run inside update() logs
    // "save failed".
    EXPECT_TRUE(logLines.back().starts_with("[ProjectBundle] debounced save failed: ")) << logLines.back();
    EXPECT_EQ(projectOnDisk(*bundle).frameRate, 60);
    EXPECT_TRUE(bundle->isSavePending());
}

TEST_F(ProjectBundleTest, ALeftOverTemporaryFileIsReplaced)
{
    auto bundle = createdBundle();
    // Stands for a save that was cut off halfway. The next save must overwrite it and leave no
    // temporary file behind.
    writeTextFile(bundle->folder() / "project.json.new", "{ half a proj");
    clock.advance(2s);
    bundle->update([](Project& p) { p.notes = "after the crash"; });
    EXPECT_FALSE(fs::exists(bundle->folder() / "project.json.new"));
    EXPECT_EQ(projectOnDisk(*bundle).notes, "after the crash");
}

TEST_F(ProjectBundleTest, OpeningRefusesWhatItCannotUse)
{
    const fs::path url = createdBundle()->folder();
    const std::string good = readText(url / "project.json");
    struct Case {
        const char* name;
        std::function<fs::path()> prepare; // returns the folder to open
        std::optional<ProjectBundleError::Code> code;
    };
    // Builds a case's prepare function: it makes the folder, then lets write fill project.json or
    // put something else in its place. The inner lambda copies folder and write, since it runs in
    // the loop below, long after this call has returned.
    const auto withFile = [&](const std::string& folder, std::function<void(const fs::path&)> write) {
        return [=, this] {
            const fs::path bundle = dir.path() / folder;
            fs::create_directories(bundle);
            write(bundle / "project.json");
            return bundle;
        };
    };
    // Changes only the schema number of a valid project, so nothing else can be the reason for a
    // refusal. Schema 2 is refused as newer, while 1 and 0 open.
    const auto withSchema = [&](int schema) {
        Json json = Json::parse(good);
        json["schemaVersion"] = schema;
        return json.dump();
    };
    const Case cases[] = {
        {"a folder without project.json", [&] { fs::create_directories(dir / "empty"); return dir / "empty"; },
         ProjectBundleError::Code::notAProject},
        {"nothing at all", [&] { return dir / "missing.velnorscreen"; }, ProjectBundleError::Code::notAProject},
        {"schema 2", withFile("v2", [&](const fs::path& f) { writeTextFile(f, withSchema(2)); }),
         ProjectBundleError::Code::newerVersion},
        {"schema 1", withFile("v1", [&](const fs::path& f) { writeTextFile(f, withSchema(1)); }), std::nullopt},
        {"schema 0", withFile("v0", [&](const fs::path& f) { writeTextFile(f, withSchema(0)); }), std::nullopt},
        {"damaged JSON", withFile("damaged", [&](const fs::path& f) { writeTextFile(f, good.substr(0, good.size() / 2)); }),
         ProjectBundleError::Code::invalidFile},
        {"a wrong value", withFile("wrong", [&](const fs::path& f) { writeTextFile(f, R"({"frameRate": 29.97})"); }),
         ProjectBundleError::Code::invalidFile},
        {"above 64 MiB", withFile("huge", [&](const fs::path& f) {
             writeTextFile(f, good);
             // Growing the file adds zero bytes up to one byte over 64 MiB. The expected code is
             // fileTooLarge, not invalidFile, so the size must be judged before the content.
             fs::resize_file(f, (std::uintmax_t{64} << 20) + 1);
         }),
         ProjectBundleError::Code::fileTooLarge},
        {"project.json is a folder", withFile("folder", [&](const fs::path& f) { fs::create_directories(f); }),
         ProjectBundleError::Code::fileSystem},
        {"nested deeper than a project", withFile("deep", [&](const fs::path& f) {
             // About 200 kB in all, far below the size limit, so it is the depth that gets this
             // one refused.
             writeTextFile(f, "{\"notes\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}");
         }),
         ProjectBundleError::Code::invalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = c.prepare();
        // The folder's entries are listed before and after the attempt, and only if the folder
        // exists: one case opens a path where there is nothing.
        std::vector<fs::path> before;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                before.push_back(entry.path());
        const auto opened = ProjectBundle::load(folder, clock.clock());
        if (!c.code) {
            EXPECT_TRUE(opened) << opened.error().description();
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code, *c.code);
        EXPECT_FALSE(opened.error().description().empty());
        std::vector<fs::path> after;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                after.push_back(entry.path());
        EXPECT_EQ(after, before); // opening writes nothing
    }

    // The folder was made by the first case above and is still empty.
    const auto missing = ProjectBundle::load(dir / "empty", clock.clock());
    ASSERT_FALSE(missing);
    // The numbers and texts are pinned as well as the names, so reordering the codes or rewording
    // a message fails here.
    EXPECT_EQ(static_cast<int>(missing.error().code), 1);
    EXPECT_EQ(ProjectBundleError::domain, "VelnorScreen");
    EXPECT_EQ(missing.error().description(), "This isn't a Velnor Screen project.");
    EXPECT_EQ(missing.error().recoverySuggestion(),
              "Choose a folder ending in .velnorscreen that contains a project.json file.");
    const ProjectBundleError newer{ProjectBundleError::Code::newerVersion, {}};
    EXPECT_EQ(static_cast<int>(newer.code), 2);
    EXPECT_EQ(newer.description(), "Project was created in a newer version of Velnor Screen.");
    EXPECT_EQ(newer.recoverySuggestion(), "Update the app to the latest version and try again.");
}

// Sixty megabytes of nested arrays, under the size limit: built as a tree they would take
// gigabytes. The child has far less, and the file is refused by its depth.
TEST_F(ProjectBundleTest, ADeeplyNestedProjectIsRefusedAtBoundedMemory)
{
    // The first process only starts this same test again in a child with limited memory, expects 0
    // from it and returns. In the child underMemoryLimit() is true and the real test below runs.
    // The name passed on must match this test's own, or the child would not run it.
    if (!underMemoryLimit()) {
        EXPECT_EQ(runTestUnderMemoryLimit("ProjectBundleTest.ADeeplyNestedProjectIsRefusedAtBoundedMemory", 768), 0);
        return;
    }
    const fs::path folder = dir / "deep.velnorscreen";
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "project.json");
        // Written in pieces of 1 MiB: 30 of opening and 30 of closing brackets make 60 MiB without
        // holding the whole text in the child's memory. The inner scope closes the stream, so the
        // file is complete before it is measured.
        const std::string opening(1 << 20, '[');
        const std::string closing(1 << 20, ']');
        for (int i = 0; i < 30; ++i)
            out << opening;
        for (int i = 0; i < 30; ++i)
            out << closing;
    }
    // Under the limit, so the refusal below cannot be due to size.
    ASSERT_LT(fs::file_size(folder / "project.json"), std::uintmax_t{64} << 20);
    const auto opened = ProjectBundle::load(folder, clock.clock());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, ProjectBundleError::Code::invalidFile);
    // Other damage gives invalidFile too; the message proves that depth was the reason.
    EXPECT_NE(opened.error().description().find("nested deeper than 64 levels"), std::string::npos)
        << opened.error().description();
}

TEST_F(ProjectBundleTest, OpeningAndSavingCreateOnlyVersions)
{
    const fs::path url = dir / "bare.velnorscreen";
    fs::create_directories(url);
    // An empty object is a complete project file, since every key has a default.
    writeTextFile(url / "project.json", "{}");
    const auto opened = ProjectBundle::load(url, clock.clock());
    ASSERT_TRUE(opened);
    // Still just project.json: load() adds nothing to the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(url), fs::directory_iterator()), 1);
    // save() makes the versions folder it needs, but leaves the rest of the layout to
    // ensureOnDisk().
    ASSERT_TRUE((*opened)->save());
    EXPECT_TRUE(fs::is_directory(url / "versions"));
    for (const char* absent : {"media", "thumbnails", "exports"})
        EXPECT_FALSE(fs::exists(url / absent)) << absent;
}

TEST_F(ProjectBundleTest, ObserversHearBeforeAndAfterEveryChange)
{
    auto bundle = createdBundle();
    const std::string onDisk = readText(bundle->projectJSONPath());
    std::vector<std::string> heard;
    // Both handlers read the name from the bundle itself, which shows that the first signal comes
    // while the old project is in place and the second once the new one is.
    QObject::connect(bundle.get(), &ProjectBundle::projectWillChange,
                     [&] { heard.push_back("will:" + bundle->project().name); });
    QObject::connect(bundle.get(), &ProjectBundle::projectDidChange,
                     [&] { heard.push_back("did:" + bundle->project().name); });

    Project renamed = bundle->project();
    renamed.name = "Assigned";
    bundle->setProject(renamed);
    EXPECT_EQ(heard, (std::vector<std::string>{"will:Demo", "did:Assigned"}));
    EXPECT_EQ(readText(bundle->projectJSONPath()), onDisk); // assigning schedules no save
    EXPECT_FALSE(bundle->isSavePending());

    heard.clear();
    // Far enough from the last save that update() also writes the file, so a further signal caused
    // by the save would show up in the list.
    clock.advance(5s);
    bundle->update([](Project& p) { p.name = "Updated"; });
    // The change itself, once: the save stamps modifiedAt without a word.
    EXPECT_EQ(heard, (std::vector<std::string>{"will:Assigned", "did:Updated"}));
    EXPECT_FALSE(bundle->isSavePending()) << "saved at once";
    EXPECT_EQ(decodeDocument<Project>(readText(bundle->projectJSONPath()))->modifiedAt, bundle->project().modifiedAt);
}

TEST_F(ProjectBundleTest, NewClipMediaPathsNameFiveFilesAndCreateNone)
{
    // Built in memory only; ensureOnDisk() is never called, so the folder must still be missing at
    // the end.
    const ProjectBundle bundle(dir / "p.velnorscreen", sampleProject("p"), clock.clock());
    // Given in lower case on purpose: the file names below carry the id in upper case.
    const Uuid id = *Uuid::fromString("a1b2c3d4-0000-4000-8000-00000000abcd");
    const ClipMediaPaths paths = bundle.newClipMediaPaths(id);
    const std::string stem = "media/clip-A1B2C3D4-0000-4000-8000-00000000ABCD";
    const std::pair<std::string, fs::path> expected[] = {
        {stem + ".mov", paths.videoPath},           {stem + ".m4a", paths.audioPath},
        {stem + "-cursor.json", paths.cursorPath},  {stem + "-events.json", paths.eventsPath},
        {stem + "-camera.mov", paths.cameraPath},
    };
    const std::string relatives[] = {paths.videoRelative, paths.audioRelative, paths.cursorRelative,
                                     paths.eventsRelative, paths.cameraRelative};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(relatives[i], expected[i].first);
        EXPECT_EQ(expected[i].second, bundle.folder() / expected[i].first);
        // The relative form is what a clip stores, and resolving it must lead to the same file as
        // the full path handed out.
        EXPECT_EQ(bundle.mediaPath(relatives[i]), expected[i].second);
    }
    // The names depend only on the id, so asking again gives the same five.
    EXPECT_EQ(bundle.newClipMediaPaths(id), paths);
    EXPECT_FALSE(fs::exists(bundle.folder()));
}

} // namespace
