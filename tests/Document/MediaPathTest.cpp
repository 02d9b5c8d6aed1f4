/*
 * Checks that a media path taken from a project file can only lead to a place inside its bundle.
 * The first test calls resolveBundleMediaPath() directly with good and bad relative paths. The
 * second writes bad paths into a real project.json, loads it, and asks the bundle for each path. A
 * refused path gives nullopt and does not stop the project from opening.
 */
#include "Document/ClipMediaPaths.h"
#include "Document/Codec/JsonCodec.h"
#include "Document/ProjectBundle.h"

#include "TestSupport/BundleTestSupport.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(BundleMediaPath, ResolvesOnlyInsideTheBundle)
{
    const fs::path bundle = "/projects/Demo.velnorscreen";
    struct Case { const char* name; std::string relative; std::optional<fs::path> expected; };
    // Any "..", "." or empty component is refused, even when the path would end up inside the
    // bundle again, as media/../media/a.mov does. The NUL case passes its length by hand: 11
    // characters of media/a.mov, the NUL and 8 more make 20. Without the length the string would
    // end at the NUL and be an ordinary valid path.
    const Case cases[] = {
        {"a recording", "media/clip-A.mov", bundle / "media" / "clip-A.mov"},
        {"a file at the top", "notes.txt", bundle / "notes.txt"},
        {"a name with dots", "media/..hidden..mov", bundle / "media" / "..hidden..mov"},
        {"empty", "", std::nullopt},
        {"absolute", "/etc/passwd", std::nullopt},
        {"up and out", "../../x", std::nullopt},
        {"up inside then out", "media/../../x", std::nullopt},
        {"up inside and back", "media/../media/a.mov", std::nullopt},
        {"an empty component", "media//a.mov", std::nullopt},
        {"a trailing slash", "media/", std::nullopt},
        {"a dot component", "./media/a.mov", std::nullopt},
        {"only dots", "..", std::nullopt},
        {"a NUL character", std::string("media/a.mov\0/../../x", 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveBundleMediaPath(bundle, c.relative), c.expected);
    }
    // A relative bundle folder, or one written with a trailing slash, resolves alike.
    EXPECT_EQ(resolveBundleMediaPath("Demo.velnorscreen/", "media/a.mov"), fs::path("Demo.velnorscreen/media/a.mov"));
    EXPECT_EQ(resolveBundleMediaPath("Demo.velnorscreen", "../a.mov"), std::nullopt);
}

TEST(BundleMediaPath, HostilePathsInAProjectFileOpenAsMissingMedia)
{
    ensureBundleGuiApplication();
    TempDir dir;
    const fs::path url = dir / "hostile.velnorscreen";
    fs::create_directories(url);
    Project project = sampleProject("Hostile");
    const std::string hostile[] = {"../../x", "/etc/passwd", "media/../../../etc/passwd", "", "media//clip.mov"};
    // Each bad path goes into all three sources of its clip, because each source is looked up
    // separately below.
    for (const std::string& path : hostile) {
        Clip clip = sampleClip("bad", 0, 0, 1);
        clip.sourceVideoPath = path;
        clip.sourceAudioPath = path;
        clip.sourceCameraPath = path;
        project.timeline.add(clip);
    }
    Clip good = sampleClip("good", 0, 0, 1);
    project.timeline.add(good);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // load() reads it.
    std::ofstream(url / "project.json") << *encodeDocument(project);

    const auto opened = ProjectBundle::load(url);
    ASSERT_TRUE(opened) << opened.error().description();
    const std::vector<Clip>& clips = (*opened)->project().timeline.clips;
    ASSERT_EQ(clips.size(), 6u);
    // Clips keep the order in which they were added: 0 to 4 hold the bad paths, 5 is the good one.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(clips[i].sourceVideoPath);
        EXPECT_EQ((*opened)->mediaPath(clips[i].sourceVideoPath), std::nullopt);
        EXPECT_EQ((*opened)->mediaPath(*clips[i].sourceAudioPath), std::nullopt);
        EXPECT_EQ((*opened)->mediaPath(*clips[i].sourceCameraPath), std::nullopt);
    }
    // One good clip among bad ones still resolves, so a bad path costs only its own clip the
    // media.
    EXPECT_EQ((*opened)->mediaPath(clips[5].sourceVideoPath), url / "media" / ("clip-" + good.id.uuidString() + ".mov"));
}

} // namespace
