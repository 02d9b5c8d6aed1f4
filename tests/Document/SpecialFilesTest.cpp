#include "Document/BundleThumbnails.h"
#include "Document/LRCFile.h"
#include "Document/ProjectBundle.h"
#include "Thumbnails/BundlePreview.h"

#include "TestSupport/BundleTestSupport.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What stands at a path the document layer reads.
enum class Special { fifo, characterDevice, folder };

void makeSpecial(Special kind, const fs::path& path)
{
    switch (kind) {
    case Special::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        break;
    case Special::characterDevice:
        fs::create_symlink("/dev/zero", path);   // endless bytes, and no size
        break;
    case Special::folder:
        fs::create_directory(path);
        break;
    }
}

// Runs `read` on a thread of its own and gives its result, or nothing when it is still
// blocked after 10 s. A blocked reader is then released by opening the FIFO for writing,
// so that the test fails instead of hanging.
std::optional<std::string> returnsPromptly(const std::function<std::string()>& read, const fs::path& fifo)
{
    auto reading = std::async(std::launch::async, read);
    if (reading.wait_for(10s) == std::future_status::ready)
        return reading.get();
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    reading.wait();
    return std::nullopt;
}

class SpecialFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ensureBundleGuiApplication(); }

    TempDir dir;
    FakeClock clock;
};

// Each reader of the document layer returns at once with its error, whatever special
// file stands where it expects a regular one.
TEST_F(SpecialFilesTest, EveryReaderRefusesSpecialFilesAtOnce)
{
    struct Place {
        const char* name;
        // Where the special file goes, inside a fresh folder.
        std::function<fs::path(const fs::path& folder)> prepare;
        // Reads it the way the system does; the error's text.
        std::function<std::string(const fs::path& folder, const fs::path& special)> read;
        // The error's text for a special file that is not a folder, and for a folder.
        std::function<std::string(const fs::path& special)> expected;
        std::function<std::string(const fs::path& special)> expectedForFolder;
    };
    const auto notRegular = [](const fs::path& special) {
        return "Could not read \"" + special.string() + "\": not a regular file";
    };
    const auto bundleWithSnapshot = [this](const fs::path& folder) {
        ProjectBundle bundle(folder, sampleProject("Special"), clock.clock());
        EXPECT_TRUE(bundle.ensureOnDisk());
        return folder / "versions" / "20250314-120000.json";
    };
    const Place places[] = {
        {"project.json",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             return folder / "project.json";
         },
         [this](const fs::path& folder, const fs::path&) {
             const auto opened = ProjectBundle::load(folder, clock.clock());
             return opened ? std::string("opened") : opened.error().description();
         },
         notRegular, notRegular},
        {"a snapshot", bundleWithSnapshot,
         [this](const fs::path& folder, const fs::path& special) {
             const auto opened = ProjectBundle::load(folder, clock.clock());
             if (!opened)
                 return opened.error().description();
             for (const VersionSnapshot& listed : (*opened)->listVersions()) {
                 if (listed.file == special)
                     return std::string("listed");
             }
             const auto loaded = (*opened)->loadVersion(VersionSnapshot{special, kDistantPast});
             return loaded ? std::string("loaded") : loaded.error().description();
         },
         notRegular, notRegular},
        {"an LRC file",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             return folder / "song.lrc";
         },
         [](const fs::path&, const fs::path& special) {
             const auto imported = importLRCFile(special);
             return imported ? std::string("imported") : imported.error().message;
         },
         [](const fs::path&) { return std::string("The caption file \"song.lrc\" could not be read: it is not a regular file."); },
         [](const fs::path&) { return std::string("The caption file \"song.lrc\" could not be read: it is a folder."); }},
    };
    const std::pair<Special, const char*> kinds[] = {
        {Special::fifo, "FIFO"}, {Special::characterDevice, "character device"}, {Special::folder, "folder"}};

    for (const Place& place : places) {
        for (const auto& [kind, kindName] : kinds) {
            SCOPED_TRACE(std::string(kindName) + " at " + place.name);
            const fs::path folder = dir / (std::string(kindName) + " " + place.name);
            const fs::path special = place.prepare(folder);
            fs::remove(special);
            makeSpecial(kind, special);
            const auto error = returnsPromptly([&] { return place.read(folder, special); }, special);
            ASSERT_TRUE(error) << "the read blocked";
            EXPECT_EQ(*error, kind == Special::folder ? place.expectedForFolder(special) : place.expected(special));
        }
    }
}

// A FIFO named like the first filmstrip frame does not hold up a save: the preview
// falls back to the drawn card.
TEST_F(SpecialFilesTest, AFifoAmongTheFilmstripFramesDoesNotHoldUpASave)
{
    Project project = sampleProject("Strip");
    project.timeline.add(sampleClip("first", 0, 0, 1));
    ProjectBundle bundle(dir / "strip.velnorscreen", project, clock.clock());
    ASSERT_TRUE(bundle.ensureOnDisk());
    const fs::path strip = filmstripFolder(bundle.thumbnailDirectory(), bundle.project().timeline.clips.front().id);
    fs::create_directories(strip);
    const fs::path frame = strip / "frame-00.jpg";
    makeSpecial(Special::fifo, frame);

    const auto saved = returnsPromptly(
        [&] {
            const auto result = bundle.save();
            return result ? std::string("saved") : result.error().description();
        },
        frame);
    ASSERT_TRUE(saved) << "the save blocked";
    EXPECT_EQ(*saved, "saved");
    const QImage preview(QString::fromStdString(bundle.previewImagePath().string()));
    EXPECT_EQ(preview.size(), QSize(kPreviewCardWidth, kPreviewCardHeight));
}

} // namespace
