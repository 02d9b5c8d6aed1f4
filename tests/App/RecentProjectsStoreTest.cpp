/*
 * Tests the list of recent projects: its order, its limit, its stored JSON, and the thumbnails and
 * lengths that its entries show. Registering a bundle puts its entry first and, when the project
 * has a clip, starts a thumbnail task whose result is published later. Most tests use bundles that
 * exist only in memory, while pruning and the real thumbnail need folders on disk. Where the
 * timing of a task matters, a store gets its own thumbnail function that returns futures from
 * promises held by the test.
 */
#include "TestSupport/AppFixtures.h"

#include "TestSupport/FfmpegTool.h"

#include <QImage>
#include <QPromise>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <list>

namespace {

using namespace std::chrono_literals;
using OrderedJson = nlohmann::ordered_json;

class RecentProjectsStoreTest : public ::testing::Test, protected AppFixture {
protected:
    // A bundle in memory only (registering reads nothing from disk).
    std::unique_ptr<ProjectBundle> bundle(const std::string& folderName, Project project)
    {
        return std::make_unique<ProjectBundle>(dir.path() / folderName, std::move(project), bundleClock.clock());
    }

    OrderedJson stored() const
    {
        const QByteArray data = defaults.value(RecentProjectsStore::storageKey).toByteArray();
        // The last argument turns exceptions off: text that does not parse gives a discarded
        // value, which then fails the caller's checks.
        return OrderedJson::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    }

    // Gives the names in list order, newest first, so that one comparison covers both content and
    // order.
    std::vector<std::string> names(const RecentProjectsStore& store) const
    {
        std::vector<std::string> result;
        for (const RecentProject& project : store.projects())
            result.push_back(project.name);
        return result;
    }
};

TEST_F(RecentProjectsStoreTest, ThirteenRegistrationsKeepTheTwelveNewest)
{
    std::vector<std::string> expected;
    for (int i = 1; i <= 13; ++i) {
        const std::string name = "P" + std::to_string(i);
        // The bundle is a temporary that is gone after this statement, so the entry has to stand
        // without it.
        recents.registerBundle(*bundle(name + ".velnorscreen", sampleProject(name)));
        // P1 is left out as the one that the limit of twelve pushes off the end; the rest are put
        // in front one by one, giving P13 down to P2.
        if (i > 1)
            expected.insert(expected.begin(), name);
    }
    EXPECT_EQ(names(recents), expected);
    EXPECT_EQ(stored().size(), 12u);
}

TEST_F(RecentProjectsStoreTest, ARegisteredProjectMovesToTheFrontWithoutItsThumbnail)
{
    const Project a = sampleProject("A");
    recents.registerBundle(*bundle("A.velnorscreen", a));
    recents.registerBundle(*bundle("B.velnorscreen", sampleProject("B")));
    recents.updateThumbnailPath(a.id, RecentProjectsStore::thumbnailRelativePath);
    // A is second, since B was registered after it. This makes sure there is a thumbnail to lose
    // before A is registered again.
    ASSERT_EQ(recents.projects()[1].thumbnailPath, RecentProjectsStore::thumbnailRelativePath);

    // Moves the store's time on, so the entry's date shows the second registration and not the
    // first.
    now += 1h;
    recents.registerBundle(*bundle("A.velnorscreen", a));
    EXPECT_EQ(names(recents), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(recents.projects().front().thumbnailPath, std::nullopt);
    EXPECT_EQ(recents.projects().front().lastOpened, now);
}

// Entries are matched by project id, not by folder: the copy carries the same id, so it takes over
// the entry and its path.
TEST_F(RecentProjectsStoreTest, ACopyOfABundleReplacesItsEntry)
{
    const Project a = sampleProject("A");
    recents.registerBundle(*bundle("A.velnorscreen", a));
    recents.registerBundle(*bundle("Copy of A.velnorscreen", a));
    ASSERT_EQ(recents.projects().size(), 1u);
    EXPECT_EQ(recents.projects().front().bundlePath, dir.path() / "Copy of A.velnorscreen");
}

TEST_F(RecentProjectsStoreTest, TheStoredListHasItsKeysInOrder)
{
    Project withClip = sampleProject("Clip Project");
    withClip.timeline.clips.push_back(sampleClip("c", 2, 0, 10, 2));   // plays 10 / 2 s from its start
    // Never finished, so no task can set a thumbnail path and the one set by hand below stays.
    // Declared before the store so that it outlives it.
    QPromise<bool> never;
    RecentProjectsStore store(defaults, [this] { return now; },
                              [&never](const std::filesystem::path&, double, QSize, const std::filesystem::path&) {
                                  return never.future();
                              });
    store.registerBundle(*bundle("Empty Project.velnorscreen", sampleProject("Empty Project")));
    store.registerBundle(*bundle("Clip Project.velnorscreen", withClip));
    store.updateThumbnailPath(withClip.id, "thumbnails/recent.jpg");

    const OrderedJson list = stored();
    // Clip Project was registered last and is therefore list[0]; Empty Project is list[1].
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> keys;
    // The ordered JSON type keeps the keys as written; the default one would sort them and hide a
    // change of order.
    for (const auto& [key, value] : list[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"projectID", "name", "bundleURL", "lastOpened", "thumbnailPath",
                                              "durationSeconds"}));
    EXPECT_EQ(list[0]["projectID"], withClip.id.uuidString());
    // Slashes stay as they are and other reserved characters are encoded, so the space in the name
    // becomes %20.
    EXPECT_EQ(list[0]["bundleURL"].get<std::string>(),
              "file://" + QUrl::toPercentEncoding(QString::fromStdString((dir.path() / "Clip Project.velnorscreen").string()), "/")
                              .toStdString());
    EXPECT_EQ(list[0]["lastOpened"], "2026-03-14T09:00:00Z");
    // The clip starts at 2 s and plays 10 s of source at double speed: 2 + 10 / 2 = 7.
    EXPECT_EQ(list[0]["durationSeconds"], 7.0);   // as long as its export: black before it, then 5 s
    // An entry with no thumbnail leaves the key out instead of storing null.
    EXPECT_FALSE(list[1].contains("thumbnailPath"));
    EXPECT_EQ(list[1]["durationSeconds"], 0.0);
    // Compact: no indentation.
    EXPECT_FALSE(defaults.value(RecentProjectsStore::storageKey).toByteArray().contains('\n'));

    // A second store on the same settings must read back equal entries, so nothing is lost between
    // writing and reading.
    RecentProjectsStore reloaded(defaults);
    EXPECT_EQ(reloaded.projects(), store.projects());
}

// Loading is all or nothing: one entry that cannot be read discards its good neighbour too, so the
// expected count is 2 or 0 and not 1.
TEST_F(RecentProjectsStoreTest, OneBadEntryMakesTheListEmptyUntilTheNextWrite)
{
    const OrderedJson good = {{"projectID", Uuid::random().uuidString()}, {"name", "Good"},
                              {"bundleURL", "file:///tmp/Good.velnorscreen"}, {"lastOpened", "2026-03-14T09:00:00Z"},
                              {"durationSeconds", 3.5}};
    struct Case {
        const char* name;
        std::function<void(OrderedJson&)> spoil;
        std::size_t loaded;
    };
    const Case cases[] = {
        {"all good", [](OrderedJson&) {}, 2},
        {"null thumbnail is none", [](OrderedJson& e) { e["thumbnailPath"] = nullptr; }, 2},
        {"no durationSeconds", [](OrderedJson& e) { e.erase("durationSeconds"); }, 0},
        {"duration as text", [](OrderedJson& e) { e["durationSeconds"] = "3.5"; }, 0},
        {"bad id", [](OrderedJson& e) { e["projectID"] = "not-a-uuid"; }, 0},
        {"fractional date", [](OrderedJson& e) { e["lastOpened"] = "2026-03-14T09:00:00.5Z"; }, 0},
        {"bad url", [](OrderedJson& e) { e["bundleURL"] = "file:///a b"; }, 0},
        {"thumbnail as number", [](OrderedJson& e) { e["thumbnailPath"] = 1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second entry starts as a copy of the first, with the same id. The rows that expect 2
        // therefore also show that loading does not merge entries.
        OrderedJson spoilt = good;
        c.spoil(spoilt);
        const QByteArray bytes = QByteArray::fromStdString(OrderedJson::array({good, spoilt}).dump());
        defaults.setValue(RecentProjectsStore::storageKey, bytes);
        RecentProjectsStore store(defaults);
        EXPECT_EQ(store.projects().size(), c.loaded);
        // Reading leaves the stored value alone.
        EXPECT_EQ(defaults.value(RecentProjectsStore::storageKey).toByteArray(), bytes);
        // The first write after a failed load replaces the whole stored list, so only the new
        // project is left in it.
        if (c.loaded == 0) {
            store.registerBundle(*bundle("New.velnorscreen", sampleProject("New")));
            EXPECT_EQ(stored().size(), 1u);
        }
    }
}

// Only Kept has a folder on disk; Gone was registered from memory, so its path leads nowhere.
TEST_F(RecentProjectsStoreTest, PruneDropsGoneBundlesAndClearEmpties)
{
    const std::filesystem::path kept = makeBundle("Kept");
    recents.registerBundle(*bundle("Gone.velnorscreen", sampleProject("Gone")));
    recents.registerBundle(*bundle("Kept.velnorscreen", sampleProject("Kept")));
    ASSERT_TRUE(std::filesystem::exists(kept));
    // Connected after the registrations, so only what prune does is counted.
    QSignalSpy changed(&recents, &RecentProjectsStore::projectsChanged);

    recents.prune();
    EXPECT_EQ(names(recents), std::vector<std::string>{"Kept"});
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(changed.count(), 1);

    // Removing the stored value makes a needless write visible: if prune saved an unchanged list,
    // the key would be back.
    defaults.remove(RecentProjectsStore::storageKey);
    recents.prune();   // everything is there: nothing written, nobody told
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(defaults.contains(RecentProjectsStore::storageKey));

    recents.clear();
    EXPECT_TRUE(recents.projects().empty());
    // Clearing stores an empty array; it does not remove the key.
    EXPECT_EQ(defaults.value(RecentProjectsStore::storageKey).toByteArray(), "[]");
}

TEST_F(RecentProjectsStoreTest, TheThumbnailOfARecordingIsASmallJpegMadeInTheBackground)
{
    Project project = sampleProject("Movie");
    Clip clip = sampleClip("rec", 0, 0, 2);
    clip.sourceVideoPath = "media/rec.mov";
    project.timeline.clips.push_back(clip);
    const std::filesystem::path folder = makeBundle("Movie", project);
    ASSERT_TRUE(makeColorMovie((folder / "media" / "rec.mov").string(), {"red", "blue"}, "640x480", 1.0));
    auto opened = ProjectBundle::load(folder, bundleClock.clock());
    ASSERT_TRUE(opened);

    // Records the thread on which the list reports a change. The picture is made in the
    // background, but the change must arrive on the application's main thread.
    QThread* reportedOn = nullptr;
    QObject::connect(&recents, &RecentProjectsStore::projectsChanged, [&] { reportedOn = QThread::currentThread(); });
    recents.registerBundle(**opened);
    // Registration returns before the picture exists, so there is no file to show yet.
    ASSERT_EQ(recents.thumbnailFile(recents.projects().front()), std::nullopt);

    ASSERT_TRUE(waitUntil([&] { return recents.projects().front().thumbnailPath.has_value(); }));
    EXPECT_EQ(reportedOn, QCoreApplication::instance()->thread());
    const std::optional<std::filesystem::path> file = recents.thumbnailFile(recents.projects().front());
    ASSERT_EQ(file, folder / "thumbnails" / "recent.jpg");
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(file->string()), "JPEG"));
    // The 640x480 movie is fitted into 320x180 with its shape kept. Height is the tighter side,
    // 180 / 480 = 0.375, and 640 * 0.375 = 240.
    EXPECT_EQ(image.size(), QSize(240, 180));
    const QColor centre = image.pixelColor(120, 90);   // one second in: the blue half
    // Loose limits, because both the video and the JPEG coding change colours slightly.
    EXPECT_GT(centre.blue(), 150);
    EXPECT_LT(centre.red(), 100);

    // The entry still has its path, but a file that is gone must give no thumbnail.
    std::filesystem::remove(*file);
    EXPECT_EQ(recents.thumbnailFile(recents.projects().front()), std::nullopt);
}

TEST_F(RecentProjectsStoreTest, OnlyTheNewestThumbnailTaskPublishes)
{
    // A list keeps each promise in place while more are added.
    std::list<QPromise<bool>> tasks;
    RecentProjectsStore store(defaults, [this] { return now; },
                              [&tasks](const std::filesystem::path&, double atSecond, QSize size, const std::filesystem::path&) {
                                  // The clip lasts 3 s, and the picture is taken one second in.
                                  EXPECT_EQ(atSecond, 1.0);
                                  EXPECT_EQ(size, QSize(320, 180));
                                  tasks.emplace_back().start();
                                  return tasks.back().future();
                              });
    Project project = sampleProject("Twice");
    project.timeline.clips.push_back(sampleClip("c", 0, 0, 3));
    store.registerBundle(*bundle("Twice.velnorscreen", project));
    // Registering the same project again asks for a second picture while the first is still being
    // made, which makes the first task outdated.
    store.registerBundle(*bundle("Twice.velnorscreen", project));
    store.registerBundle(*bundle("Empty.velnorscreen", sampleProject("Empty")));   // no clip: no task
    ASSERT_EQ(tasks.size(), 2u);
    // Set up after the registrations, so it counts only what the finished tasks publish.
    QSignalSpy changed(&store, &RecentProjectsStore::projectsChanged);

    for (QPromise<bool>& task : tasks) {   // the older one finishes first, then the newer
        task.addResult(true);
        task.finish();
    }
    ASSERT_TRUE(waitForSignal(changed));
    // Two tasks finish but one change is reported: the older result is dropped.
    EXPECT_EQ(changed.count(), 1);
    // Twice is second in the list because Empty was registered after it.
    EXPECT_EQ(store.projects()[1].thumbnailPath, RecentProjectsStore::thumbnailRelativePath);
}

// A new project's card: its length and picture follow the project while it is open, in
// place in the list; a picture is made again only when the first clip's movie changes.
TEST_F(RecentProjectsStoreTest, AnEntryFollowsItsProjectsLengthAndFirstMovie)
{
    std::vector<std::filesystem::path> asked;
    std::list<QPromise<bool>> tasks;
    // Notes each movie asked for and hands out an unfinished future, so the test decides when a
    // picture is ready and can count the requests.
    RecentProjectsStore store(defaults, [this] { return now; },
                              [&](const std::filesystem::path& movie, double, QSize, const std::filesystem::path&) {
                                  asked.push_back(movie);
                                  tasks.emplace_back().start();
                                  return tasks.back().future();
                              });
    const auto finishTasks = [&tasks] {
        for (QPromise<bool>& task : tasks) {
            task.addResult(true);
            task.finish();
        }
        // Finished promises are dropped, so a later call does not finish them a second time.
        tasks.clear();
    };
    const auto clip = [](const std::string& movie, double start, double length) {
        Clip made = sampleClip("rec", start, 0, length);
        made.sourceVideoPath = movie;
        return made;
    };
    // Held for the whole test, since the entry is to follow changes made to this bundle after its
    // registration.
    const std::unique_ptr<ProjectBundle> open = bundle("New.velnorscreen", sampleProject("New"));
    store.registerBundle(*open);
    // Puts another project in front, so that an entry which moved when updated would show in the
    // order.
    store.registerBundle(*bundle("Other.velnorscreen", sampleProject("Other")));
    ASSERT_EQ(names(store), (std::vector<std::string>{"Other", "New"}));
    EXPECT_EQ(store.projects()[1].durationSeconds, 0);
    // Neither project has a clip yet, so no picture has been asked for.
    EXPECT_TRUE(asked.empty());

    // The recording lands in the project.
    QSignalSpy changed(&store, &RecentProjectsStore::projectsChanged);
    open->update([&](Project& project) { project.timeline.add(clip("media/rec.mov", 0, 4)); });
    ASSERT_EQ(names(store), (std::vector<std::string>{"Other", "New"})) << "the order stays";
    EXPECT_EQ(store.projects()[1].durationSeconds, 4);
    // The clip's relative path is resolved against the bundle's folder before the thumbnail
    // function gets it.
    ASSERT_EQ(asked, std::vector<std::filesystem::path>{open->folder() / "media" / "rec.mov"});
    finishTasks();
    ASSERT_TRUE(waitUntil([&] { return store.projects()[1].thumbnailPath.has_value(); }));
    EXPECT_EQ(store.projects()[1].thumbnailPath, RecentProjectsStore::thumbnailRelativePath);

    struct Step {
        const char* name;
        std::function<void(Project&)> change;
        double duration;
        // The total asked for so far, including the one for the recording above; each step builds
        // on the project left by the step before.
        std::size_t pictures;
    };
    const Step steps[] = {
        {"a second clip: longer, same picture", [&](Project& p) { p.timeline.add(clip("media/two.mov", 4, 2)); }, 6, 1},
        {"notes: nothing to show", [](Project& p) { p.notes = "n"; }, 6, 1},
        {"another first movie: a new picture",
         [](Project& p) { p.timeline.clips.front().sourceVideoPath = "media/other.mov"; }, 6, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        open->update(step.change);
        EXPECT_EQ(store.projects()[1].durationSeconds, step.duration);
        EXPECT_EQ(asked.size(), step.pictures);
    }
    EXPECT_EQ(asked.back(), open->folder() / "media" / "other.mov");
    finishTasks();
}

} // namespace
