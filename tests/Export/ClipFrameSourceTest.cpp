#include "Compositor/Compositor.h"
#include "Compositor/GuiApplication.h"
#include "Document/EveryLayerClip.h"
#include "Export/ClipFrameSource.h"
#include "Platform/Media/MediaReader.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

constexpr QSize kCanvas(320, 180);

// 2 s at 30 fps, a moving test picture, made once.
const std::filesystem::path& movingRecording()
{
    static TempDir folder;
    static const std::filesystem::path path = folder / "moving.mov";
    static const bool made = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2", "-c:v", "libx264", "-pix_fmt",
                                        "yuv420p", path.string()});
    EXPECT_TRUE(made);
    return path;
}

// Every look layer, and a zoom that moves all the way, so each frame blurs and fringes
// from the zoom of the frame before it.
Clip everyLayerZooming()
{
    Clip clip;
    clip.sourceVideoPath = "moving.mov";
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{2};
    clip.sourceSize = Size{320, 180};
    addEveryLayer(clip, 2);
    clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve::linear});
    clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{2}, NormalizedRect{0.2, 0.3, 0.5, 0.5}, EasingCurve::linear});
    clip.chromaticAberration = ChromaticAberrationConfig::standard();
    clip.chromaticAberration.isEnabled = true;
    return clip;
}

// The recording's frames composed in their order by one compositor.
std::vector<QImage> composedInTurn(const Clip& clip, const CursorTrack& cursor, const EventTrack& events)
{
    auto reader = MediaReader::open(movingRecording());
    EXPECT_TRUE(reader && (*reader)->setVideoOutput({std::nullopt, FrameOrientation::upright}));
    Compositor compositor{QSizeF(kCanvas)};
    std::vector<QImage> frames;
    for (;;) {
        auto frame = (*reader)->readVideoFrame();
        if (!frame || !*frame)
            break;
        frames.push_back(compositor
                             .composeFrame(Image((*frame)->image), clip, ProjectTime{(*frame)->time.seconds()}, cursor,
                                           events)
                             .qimage());
    }
    return frames;
}

} // namespace

// Frames composed in three steps on three threads, one frame converted while the one
// before is placed and the one before that finished, are those of one compositor composing
// every frame in turn: motion blur and fringes follow the zoom of the frame just before.
TEST(ClipFrameSource, FramesComposedInStepsAreThoseComposedInTurn)
{
    ensureGuiApplication();
    const Clip clip = everyLayerZooming();
    const auto [cursor, events] = everyLayerTracks(2);
    const std::vector<QImage> expected = composedInTurn(clip, cursor, events);
    ASSERT_EQ(expected.size(), 60U);

    auto source = ClipFrameSource::open(ClipFrameRequest{movingRecording(), clip, cursor, events, {}, kCanvas},
                                        FrameTiming{0, true});
    ASSERT_TRUE(source) << source.error().message();
    std::size_t index = 0;
    for (;; ++index) {
        auto frame = (*source)->next();
        ASSERT_TRUE(frame) << frame.error().message();
        if (!*frame)
            break;
        ASSERT_LT(index, expected.size());
        ASSERT_EQ((*frame)->image.qimage(), expected[index]) << "frame " << index;
    }
    EXPECT_EQ(index, expected.size());
}
