/*
 * Checks how a project bundle keeps, names, prunes, lists and restores its saved versions, and how
 * it makes its preview image. The tests work on real files in temporary folders and move a fake
 * clock forward to cross the interval between versions without waiting. Many of them plant files
 * by hand after a bundle has been created, trigger one save, opening or restore, and then compare
 * the folder's contents. The preview tests put strips or stored frames in place first, because
 * creating the bundle on disk is what produces the image.
 */
#include "Document/BundleThumbnails.h"
#include "Document/Codec/JsonCodec.h"
#include "Document/ProjectBundle.h"

#include "TestSupport/BundleTestSupport.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TempDir.h"
#include "Thumbnails/SourceMediaStore.h"

#include <gtest/gtest.h>

#include <QColor>
#include <fmt/format.h>
#include <QImage>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes in every entry, hidden files and folders included, so a test can also see what
// listVersions would leave out. The folder must exist, as the iterator throws otherwise.
std::set<std::string> fileNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A local date at 12:00:00.123 on 14 March 2025, in the machine's time zone.
Date localNoon()
{
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so 125 and 2 mean March 2025.
    local.tm_year = 125;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving applies, which keeps the hour
    // at 12 in any time zone.
    local.tm_isdst = -1;
    // time_t has no room for a fraction, so the milliseconds are added afterwards; they become the
    // "-123" in a snapshot's name.
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + 123ms;
}

// Each test gets its own folder and clock. Bundles are locals of the test bodies, so they are
// destroyed before the folder and the clock are.
class VersionHistoryTest : public ::testing::Test {
protected:
    // Creating a bundle draws a preview with text, and Qt needs a GUI application object before it
    // can use fonts.
    void SetUp() override { ensureBundleGuiApplication(); }

    std::unique_ptr<ProjectBundle> createdBundle(Project project = sampleProject("History"))
    {
        auto bundle = std::make_unique<ProjectBundle>(dir / "h.velnorscreen", std::move(project), clock.clock());
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. The bundle is returned even when this fails.
        EXPECT_TRUE(bundle->ensureOnDisk());
        return bundle;
    }

    TempDir dir;
    FakeClock clock;
};

// A save keeps its bytes as a version when five minutes have passed since the last one;
// the saves between keep none.
TEST_F(VersionHistoryTest, ASaveKeepsAVersionFiveMinutesAfterTheLastAndThirtyRemain)
{
    auto bundle = createdBundle(); // the first save keeps one
    ASSERT_EQ(bundle->listVersions().size(), 1u);
    // Each call passes different notes, so the saved bytes differ every time and no save can be
    // taken for a repeat of the newest version.
    const auto edit = [&](const std::string& notes) {
        bundle->setProject([&] { Project p = bundle->project(); p.notes = notes; return p; }());
        return bundle->save();
    };
    // One second short of the interval, the last moment in whole seconds at which a save must not
    // keep a version.
    clock.advance(ProjectBundle::versionInterval - 1s);
    ASSERT_TRUE(edit("within"));
    EXPECT_EQ(bundle->listVersions().size(), 1u) << "a save within five minutes keeps none";
    // Thirty rounds, each keeping one version, make 31 with the one from creation. The last round
    // therefore goes one over the limit and has to prune.
    for (int i = 1; i < 31; ++i) {
        clock.advance(ProjectBundle::versionInterval);
        ASSERT_TRUE(edit(std::to_string(i)));
        const std::vector<VersionSnapshot> versions = bundle->listVersions();
        ASSERT_FALSE(versions.empty());
        // Finds the newest by the stamp in its name, without relying on the order of listVersions
        // or on file times, which can lie very close together for saves made in quick succession.
        const auto newest = std::max_element(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
            return a.file.filename() < b.file.filename();
        });
        // A version holds the bytes of the save that made it, not those of the state before.
        EXPECT_EQ(readText(newest->file), readText(bundle->projectJSONPath()));
    }
    // Counts the raw folder entries as well as the listing, so a stray temporary file would also
    // fail the test.
    EXPECT_EQ(fileNames(bundle->versionsDirectory()).size(), ProjectBundle::maxVersions);
    EXPECT_EQ(bundle->listVersions().size(), 30u);
}

TEST_F(VersionHistoryTest, KeepingAVersionWritesTheProjectUnlessTheNewestHoldsItAlready)
{
    auto bundle = createdBundle();
    // keepVersion ignores the interval but not the content: with the same bytes as the newest
    // version it adds nothing.
    bundle->keepVersion();
    EXPECT_EQ(bundle->listVersions().size(), 1u) << "the creation's version holds the same bytes";
    bundle->update([](Project& p) { p.notes = "edited"; });   // saved at once, within five minutes
    ASSERT_EQ(bundle->listVersions().size(), 1u);
    bundle->keepVersion();
    ASSERT_EQ(bundle->listVersions().size(), 2u);
    // The listing runs newest first, so front() is the version just kept.
    EXPECT_EQ(bundle->loadVersion(bundle->listVersions().front())->notes, "edited");
    // The spacing counts from a kept version: the next save within five minutes keeps none.
    clock.advance(ProjectBundle::versionInterval - 1s);
    bundle->update([](Project& p) { p.notes = "later"; });
    EXPECT_EQ(bundle->listVersions().size(), 2u);
}

TEST_F(VersionHistoryTest, PruningRemovesTheOldestSnapshotAndNothingElse)
{
    auto bundle = createdBundle();
    const fs::path versions = bundle->versionsDirectory();
    // Clears away the version made at creation, so that the 30 planted files are the only
    // snapshots before the save.
    fs::remove_all(versions);
    fs::create_directories(versions);
    // 30 snapshots a day apart, named in the opposite order of their age, so that only
    // the modification time tells which is oldest; then files that are not snapshots.
    const auto now = fs::file_time_type::clock::now();
    for (int day = 0; day < 30; ++day) {
        // Day 0 gives 000029 with an age of 30 days, and day 29 gives 000000 with an age of one
        // day. Pruning by name would thus remove the youngest file.
        const fs::path file = versions / fmt::format("20240101-{:06}.json", 29 - day);
        std::ofstream(file) << "{}";
        fs::last_write_time(file, now - std::chrono::hours(24 * (30 - day)));
    }
    const fs::path oldest = versions / "20240101-000029.json";
    // Near misses of a snapshot's name. The last one has four digits after the second dash, where
    // a name with milliseconds has three.
    const std::set<std::string> others = {"notes.json", "20240101.json", "readme.txt", ".hidden.json",
                                          "20240101-000000-1234.json"};
    for (const std::string& name : others) {
        std::ofstream(versions / name) << "{}";
        // Far older than any snapshot, so these would be the first to go if pruning counted them.
        fs::last_write_time(versions / name, now - std::chrono::hours(24 * 400));
    }

    // With the interval passed, the save adds a 31st snapshot and pruning takes one away.
    clock.advance(ProjectBundle::versionInterval);
    ASSERT_TRUE(bundle->save());
    const std::set<std::string> left = fileNames(versions);
    // 30 snapshots and the 5 other files make 35.
    EXPECT_EQ(left.size(), 30u + others.size());
    EXPECT_FALSE(left.contains(oldest.filename().string()));
    for (const std::string& name : others)
        EXPECT_TRUE(left.contains(name)) << name;
}

// A save killed while it wrote a snapshot leaves "<stamp>.json.new" in "versions". Opening
// the bundle and pruning remove such leftovers and nothing else.
TEST_F(VersionHistoryTest, OpeningAndPruningRemoveOnlyTheLeftoversOfKilledSnapshotWrites)
{
    // Covers both forms of a snapshot's name, with and without milliseconds, and a stamp from long
    // ago.
    const std::set<std::string> leftovers = {"20250314-120000.json.new", "20250314-120000-123.json.new",
                                             "19991231-235959.json.new"};
    const std::set<std::string> unrelated = {
        "20250314-120000.json",       // a snapshot
        "notes.json.new",             // not a snapshot's name
        "20250314-1200.json.new",     // too short a stamp
        "20250314-120000.json.new.1", // something else appended
        "20250314-120000.json.NEW",   // another letter case
        ".20250314-120000.json.new",  // hidden
        "readme.txt",
    };
    const std::string leftoverFolder = "20250314-120001.json.new";   // a folder: not a leftover file
    struct Case {
        const char* name;
        std::function<void(const fs::path& bundle)> act;
    };
    // An ASSERT inside these functions leaves only the function itself, so the checks on the
    // folder still run after a failure.
    const Case cases[] = {
        {"opening", [this](const fs::path& url) { ASSERT_TRUE(ProjectBundle::load(url, clock.clock())); }},
        {"pruning after a save",
         [this](const fs::path& url) {
             // Loading would remove the leftovers by itself. Binding a bundle through the
             // constructor leaves that work to the save, which is what this case is about.
             ProjectBundle bundle(url, sampleProject("History"), clock.clock());   // bound, not opened
             ASSERT_TRUE(bundle.save());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        ProjectBundle created(folder / "h.velnorscreen", sampleProject("History"), clock.clock());
        ASSERT_TRUE(created.ensureOnDisk());
        const fs::path versions = created.versionsDirectory();
        // Remembers the snapshots that creation made. The action may add another one, so the check
        // below asks that these are still there, not that the folder is unchanged.
        const std::set<std::string> before = fileNames(versions);
        for (const std::string& name : leftovers)
            std::ofstream(versions / name) << "{ half a snap";
        for (const std::string& name : unrelated)
            std::ofstream(versions / name) << "{}";
        // The name fits the leftover pattern exactly, so only the check for a regular file can
        // spare it.
        fs::create_directory(versions / leftoverFolder);

        c.act(created.folder());

        const std::set<std::string> left = fileNames(versions);
        for (const std::string& name : leftovers)
            EXPECT_FALSE(left.contains(name)) << name;
        for (const std::string& name : unrelated)
            EXPECT_TRUE(left.contains(name)) << name;
        EXPECT_TRUE(fs::is_directory(versions / leftoverFolder));
        for (const std::string& name : before)
            EXPECT_TRUE(left.contains(name)) << name;
    }
}

TEST_F(VersionHistoryTest, ASnapshotOfTheSameSecondGetsTheMilliseconds)
{
    // The wall time stays at 12:00:00.123 while advance moves the time by which the interval is
    // measured. The second save is therefore due a version but finds the name for its second
    // already taken, and adds the milliseconds.
    clock.setWall(localNoon(), true);
    auto bundle = createdBundle();
    clock.advance(ProjectBundle::versionInterval);
    ASSERT_TRUE(bundle->save());
    EXPECT_EQ(fileNames(bundle->versionsDirectory()),
              (std::set<std::string>{"20250314-120000.json", "20250314-120000-123.json"}));
}

TEST_F(VersionHistoryTest, ListingNewestFirst)
{
    auto bundle = createdBundle();
    const fs::path versions = bundle->versionsDirectory();
    fs::remove_all(versions);
    // A missing versions folder lists as empty and is not an error.
    EXPECT_TRUE(bundle->listVersions().empty());

    fs::create_directories(versions);
    const auto now = fs::file_time_type::clock::now();
    // Neither the names nor the order of creation match the ages, so only sorting by modification
    // time gives a, b, c. These names carry no stamp and are still listed, whereas pruning leaves
    // such files alone. The file d.JSON has age 0 and would come first if it counted.
    const std::pair<const char*, int> files[] = {{"b.json", 2}, {"a.json", 1}, {"c.json", 3}, {"d.JSON", 0}};
    for (const auto& [name, hoursAgo] : files) {
        std::ofstream(versions / name) << "{}";
        fs::last_write_time(versions / name, now - std::chrono::hours(hoursAgo));
    }
    // The link has a listable name, but its target does not exist, so reading its modification
    // time fails.
    fs::create_symlink(versions / "nowhere", versions / "dangling.json");
    std::vector<std::string> listed;
    for (const VersionSnapshot& snapshot : bundle->listVersions())
        listed.push_back(snapshot.rawName());
    // ".JSON" is not a snapshot; a time that cannot be read sorts last.
    EXPECT_EQ(listed, (std::vector<std::string>{"a", "b", "c", "dangling"}));
    // The unreadable time is replaced by the distant past, which is what puts the entry last.
    EXPECT_EQ(bundle->listVersions().back().savedAt, kDistantPast);
}

TEST_F(VersionHistoryTest, LoadAndRestore)
{
    auto bundle = createdBundle();
    bundle->setProject([&] { Project p = bundle->project(); p.notes = "second"; return p; }());
    // Without this step the save would fall within the interval and "second" would never become a
    // version.
    clock.advance(ProjectBundle::versionInterval);
    ASSERT_TRUE(bundle->save());
    const std::vector<VersionSnapshot> versions = bundle->listVersions();
    ASSERT_EQ(versions.size(), 2u);
    // The lowest stamp belongs to the version from creation, whose notes are still empty. It is
    // copied, so it does not depend on the list.
    const VersionSnapshot first = *std::min_element(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
        return a.file.filename() < b.file.filename();
    });
    const auto loaded = bundle->loadVersion(first);
    ASSERT_TRUE(loaded) << loaded.error().description();
    EXPECT_EQ(loaded->notes, "");

    // A state never kept as a version: the restore keeps it before leaving it.
    bundle->update([](Project& p) { p.notes = "third"; });
    ASSERT_EQ(bundle->listVersions().size(), 2u);
    std::vector<std::string> heard;
    // Connected after the "third" edit, so only the restore is heard. The notes are read while the
    // signal is delivered, which shows that the project has already been replaced by then.
    QObject::connect(bundle.get(), &ProjectBundle::projectDidChange, [&] { heard.push_back(bundle->project().notes); });
    ASSERT_TRUE(bundle->restore(*loaded));
    EXPECT_EQ(heard.front(), "");
    EXPECT_EQ(bundle->project().notes, "");
    // The restore also reaches the disk without a separate save.
    EXPECT_EQ(decodeDocument<Project>(readText(bundle->projectJSONPath()))->notes, "");
    const std::vector<VersionSnapshot> after = bundle->listVersions();
    // The two earlier versions and the "third" state make 3; the restored state adds none of its
    // own.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const VersionSnapshot& v) { return bundle->loadVersion(v)->notes == "third"; }));
}

TEST_F(VersionHistoryTest, ANewerSchemaIsRefusedByLoadingAndRestoring)
{
    auto bundle = createdBundle();
    const std::string before = readText(bundle->projectJSONPath());
    Json newer = Json::parse(before);
    // One above the version 1 that this bundle holds, as checked further down.
    newer["schemaVersion"] = 2;
    const fs::path file = bundle->versionsDirectory() / "20990101-000000.json";
    std::ofstream(file) << newer.dump();
    // The snapshot is put together by hand with an empty date; loading needs only its file.
    const auto loaded = bundle->loadVersion(VersionSnapshot{file, Date{}});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, ProjectBundleError::Code::newerVersion);

    Project project = bundle->project();
    project.schemaVersion = 2;
    project.notes = "from the future";
    // restore checks the schema itself, because a project passed to it need not have come through
    // loadVersion.
    const auto restored = bundle->restore(project);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().code, ProjectBundleError::Code::newerVersion);
    // A refused restore must change nothing: the project in memory, the bytes on disk and the
    // ability to open the bundle all stay as they were.
    EXPECT_EQ(bundle->project().schemaVersion, 1);
    EXPECT_EQ(readText(bundle->projectJSONPath()), before);
    EXPECT_TRUE(ProjectBundle::load(bundle->folder(), clock.clock()));

    // A file that is not there gives a different code from one that is too new, so callers can
    // tell the two apart.
    const auto damaged = bundle->loadVersion(VersionSnapshot{bundle->versionsDirectory() / "none.json", Date{}});
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().code, ProjectBundleError::Code::fileSystem);
}

// Writes JPEG data whatever the file's extension says. JPEG is lossy even at quality 95, so
// colours read back from the file are compared with near().
QImage solidJpeg(const fs::path& file, int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "JPG", 95));
    return image;
}

// Compares each channel on its own, with the limit included: at the default of 12, a red of 243
// still passes for 255 and 242 does not.
bool near(QColor actual, QColor expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

TEST_F(VersionHistoryTest, ThePreviewIsTheDrawnCardWithoutFilmstripFrames)
{
    Project project = sampleProject("Card");
    struct Case { const char* name; std::function<void(ProjectBundle&)> prepare; };
    const Case cases[] = {
        {"no clips", [](ProjectBundle&) {}},
        {"a first clip without its strip folder", [](ProjectBundle& b) {
             b.setProject([&] { Project p = b.project(); p.timeline.add(sampleClip("c", 0, 0, 1)); return p; }());
         }},
        {"a strip folder without jpg files", [](ProjectBundle& b) {
             // The clip and its strip folder both exist here, but the only file is a PNG, so the
             // drawn card still has to be used.
             Project p = b.project();
             p.timeline.add(sampleClip("c", 0, 0, 1));
             const fs::path strip = filmstripFolder(b.thumbnailDirectory(), p.timeline.clips[0].id);
             fs::create_directories(strip);
             std::ofstream(strip / "frame-00.png") << "not a jpeg";
             b.setProject(p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        ProjectBundle bundle(folder / "card.velnorscreen", project, clock.clock());
        c.prepare(bundle);
        ASSERT_TRUE(bundle.ensureOnDisk());
        const QImage preview(QString::fromStdString(bundle.previewImagePath().string()));
        ASSERT_FALSE(preview.isNull());
        EXPECT_EQ(preview.size(), QSize(512, 320));
        // The gradient: violet at the upper left, dark at the lower right.
        EXPECT_TRUE(near(preview.pixelColor(2, 2), QColor::fromRgbF(0.45f, 0.2f, 0.78f), 30));
        EXPECT_TRUE(near(preview.pixelColor(509, 317), QColor::fromRgbF(0.1f, 0.05f, 0.2f), 30));
        // White text in the middle row, and none near the edges of that row.
        int white = 0;
        for (int x = 0; x < 512; ++x)
            white += preview.pixelColor(x, 160).lightness() > 200 ? 1 : 0;
        // Asks only for some white, since the exact pixels of the text depend on the machine's
        // fonts.
        EXPECT_GT(white, 0);
        // Even the gradient's violet end has a lightness of only about 125, (199 + 51) / 2, so 150
        // separates bare background from text.
        EXPECT_LT(preview.pixelColor(40, 160).lightness(), 150);
        EXPECT_LT(preview.pixelColor(470, 160).lightness(), 150);
    }
}

TEST_F(VersionHistoryTest, ThePreviewIsTheFirstFilmstripFrame)
{
    Project project = sampleProject("Strip");
    project.timeline.add(sampleClip("first", 5, 0, 1));
    project.timeline.add(sampleClip("second", 0, 0, 1));
    ProjectBundle bundle(dir / "strip.velnorscreen", project, clock.clock());
    const fs::path strip = filmstripFolder(bundle.thumbnailDirectory(), project.timeline.clips[0].id);
    EXPECT_EQ(strip.filename().string(), "clip-" + project.timeline.clips[0].id.uuidString() + "-strip");
    fs::create_directories(strip);
    // Each image has its own size and colour, so the preview shows which file was chosen. The
    // expected frame-00.JPG is written after frame-01 and has an upper-case extension, so names
    // decide the order and the extension's case does not matter. The PNG sorts ahead of both by
    // name but is passed over.
    solidJpeg(strip / "frame-01.jpg", 64, 48, Qt::red);
    solidJpeg(strip / "frame-00.JPG", 80, 60, Qt::blue);
    solidJpeg(strip / "a-frame.png", 32, 32, Qt::green);
    const fs::path otherStrip = filmstripFolder(bundle.thumbnailDirectory(), project.timeline.clips[1].id);
    fs::create_directories(otherStrip);
    solidJpeg(otherStrip / "frame-00.jpg", 16, 16, Qt::yellow);

    ASSERT_TRUE(bundle.ensureOnDisk());
    const QImage preview(QString::fromStdString(bundle.previewImagePath().string()));
    ASSERT_FALSE(preview.isNull());
    // The frame keeps its own size and is not scaled to the 512 by 320 of the drawn card.
    EXPECT_EQ(preview.size(), QSize(80, 60));
    EXPECT_TRUE(near(preview.pixelColor(40, 30), Qt::blue));
}

TEST_F(VersionHistoryTest, ThePreviewIsTheFirstFrameOfTheFirstClipsStoredFilmstripElseItsFolder)
{
    const auto solid = [](int width, int height, QColor color) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        return image;
    };
    struct Case {
        const char* name;
        bool storeIsCurrent;   // else stored for the movie's earlier content
        QSize size;
        QColor color;
    };
    const Case cases[] = {
        {"the store of the first clip's movie, its first frame there", true, {64, 48}, Qt::red},
        {"a stale store is not read: the clip's folder", false, {80, 60}, Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        Project project = sampleProject("Stored");
        Clip first = sampleClip("first", 5, 0, 1);
        first.sourceVideoPath = "media/first.mov";
        Clip second = sampleClip("second", 0, 0, 1);
        second.sourceVideoPath = "media/second.mov";
        project.timeline.add(first);
        project.timeline.add(second);
        const fs::path url = folder / "stored.velnorscreen";
        fs::create_directories(url / "media");
        // The movies are never decoded in this test; they need to exist so that stampOf can
        // describe them.
        std::ofstream(url / "media/first.mov") << "first movie";
        std::ofstream(url / "media/second.mov") << "second movie";
        SourceMediaStore::SourceStamp movie = SourceMediaStore::stampOf(url, "media/first.mov").value();
        // Moves the stamp away from the file's real one, so the strip stored below no longer
        // belongs to the movie as it is now.
        if (!c.storeIsCurrent)
            movie.modified -= 1'000'000'000;
        // The strip begins with a null image, a frame that is missing. The preview must skip it
        // and take the red one, not the green one after it.
        ASSERT_TRUE(SourceMediaStore::writeFilmstrip(
            url, movie, {{QImage(), solid(64, 48, Qt::red), solid(64, 48, Qt::green)}, 1}));
        // The second clip's strip is current in both cases. A search that went on to the next clip
        // after a stale store would show a 16 by 16 yellow image.
        ASSERT_TRUE(SourceMediaStore::writeFilmstrip(
            url, SourceMediaStore::stampOf(url, "media/second.mov").value(), {{solid(16, 16, Qt::yellow)}, 1}));
        ProjectBundle bundle(url, project, clock.clock());
        const fs::path strip = filmstripFolder(bundle.thumbnailDirectory(), project.timeline.clips[0].id);
        fs::create_directories(strip);
        // Present in both cases, so the first one also proves that a current store takes
        // precedence over the clip's folder.
        solidJpeg(strip / "frame-00.jpg", 80, 60, Qt::blue);

        ASSERT_TRUE(bundle.ensureOnDisk());
        const QImage preview(QString::fromStdString(bundle.previewImagePath().string()));
        ASSERT_FALSE(preview.isNull());
        EXPECT_EQ(preview.size(), c.size);
        EXPECT_TRUE(near(preview.pixelColor(preview.width() / 2, preview.height() / 2), c.color));
    }
}

} // namespace
