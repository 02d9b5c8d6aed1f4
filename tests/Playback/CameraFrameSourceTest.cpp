/*
 * Checks which camera picture is given for a moment of the recording, and when a clip has no
 * camera source at all. The fixture writes a small movie, red then blue, into a temporary bundle,
 * so the colour of one pixel tells which frame came back. Loading has three outcomes kept apart
 * here: a source, success without a source, and an error.
 */
#include "Document/Clip.h"
#include "Playback/CameraFrameSource.h"
#include "Playback/ExportSource.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

enum class Color { none, red, blue };

// The limits leave room for the colour shifts of video coding. Any other colour is reported as a
// failure here, since the returned none could otherwise match a step that expects no frame.
Color colorOf(const std::optional<Image>& image)
{
    if (!image)
        return Color::none;
    const QRgb pixel = image->qimage().pixel(8, 8);
    if (qRed(pixel) > 200 && qBlue(pixel) < 60)
        return Color::red;
    if (qBlue(pixel) > 200 && qRed(pixel) < 60)
        return Color::blue;
    ADD_FAILURE() << "unexpected colour " << std::hex << pixel;
    return Color::none;
}

MediaTimestamp at(double seconds) { return MediaTimestamp::fromSeconds(seconds); }

struct CameraFixture : ::testing::Test {
    // Uses EXPECT because a fatal assertion cannot return from a constructor. The paths in the
    // clip are relative to the bundle. No media/rec.mov is written, so loading the camera must not
    // depend on it.
    CameraFixture()
    {
        std::filesystem::create_directories(bundle / "media");
        EXPECT_TRUE(makeColorMovie((bundle / "media" / "cam.mov").string(), {"red", "blue"}, "64x48", 1.0));
        clip.sourceVideoPath = "media/rec.mov";
        clip.sourceCameraPath = "media/cam.mov";
        clip.camera.isEnabled = true;
        source.bundlePath = bundle.path();
    }
    TempDir bundle;
    Clip clip;
    ExportSource source;
};

}   // namespace

// Red for the first second (25 frames at 0.04 s), blue for the next.
TEST_F(CameraFixture, GivesTheNewestFrameNotLaterThanEachTime)
{
    auto loaded = CameraFrameSource::load(clip, source);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(*loaded);
    CameraFrameSource& camera = **loaded;
    struct Step {
        const char* name;
        double seconds;
        Color expected;
    };
    // The order matters, as one source serves all the steps and only moves forward: 0.2 s asked
    // after 1.0 s still gives blue. The last frame stays after the end.
    const Step steps[] = {
        {"before the first frame", -0.5, Color::none},
        {"the first frame, kept pending before", 0.0, Color::red},
        {"inside the first second", 0.5, Color::red},
        {"the same time again", 0.5, Color::red},
        {"just before blue starts", 0.999, Color::red},
        {"blue's first frame", 1.0, Color::blue},
        {"an earlier time keeps the current frame", 0.2, Color::blue},
        {"past the end", 5.0, Color::blue},
        {"past the end again", 9.0, Color::blue},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(colorOf(camera.frame(at(step.seconds))), step.expected);
    }
}

TEST_F(CameraFixture, NoSourceWithoutAUsableCameraRecording)
{
    Clip off = clip;
    off.camera.isEnabled = false;
    Clip noPath = clip;
    noPath.sourceCameraPath.reset();
    Clip missing = clip;
    missing.sourceCameraPath = "media/gone.mov";
    Clip escaping = clip;
    escaping.sourceCameraPath = "../cam.mov";
    // Puts a real movie where the escaping path leads, so that case is refused for its path and
    // not because the file is absent. It lies outside the bundle and is therefore removed by hand
    // below.
    std::filesystem::copy_file(bundle / "media" / "cam.mov", bundle.path().parent_path() / "cam.mov",
                               std::filesystem::copy_options::overwrite_existing);
    const std::pair<const char*, Clip> cases[] = {
        {"camera off", off}, {"no camera path", noPath}, {"missing file", missing}, {"path leaving the bundle", escaping}};
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        auto loaded = CameraFrameSource::load(c, source);
        // Having no usable camera is not an error: the load succeeds and holds nothing.
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(*loaded);
    }
    std::filesystem::remove(bundle.path().parent_path() / "cam.mov");
}

TEST_F(CameraFixture, AnUnreadableCameraFileIsAnError)
{
    // Overwrites the fixture's good movie. The file still exists, which sets this apart from the
    // missing file above, where the load succeeds without a source.
    std::ofstream(bundle / "media" / "cam.mov", std::ios::trunc) << "not a movie";
    auto loaded = CameraFrameSource::load(clip, source);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, ExporterError::Code::readerFailed);
}
