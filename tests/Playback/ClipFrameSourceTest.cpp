#include "Compositor/Compositor.h"
#include "TestSupport/GuiApplication.h"
#include "TestSupport/EveryLayerClip.h"
#include "Export/ExportConfiguration.h"
#include "Playback/ClipFrameSource.h"
#include "Platform/Media/MediaReader.h"
#include "Platform/Media/PixelConversion.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

// The whole moving recording as a clip with no look of its own.
Clip movingClip()
{
    Clip clip;
    clip.sourceVideoPath = "moving.mov";
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{2};
    clip.sourceSize = Size{320, 180};
    return clip;
}

// Every look layer, and a zoom that moves all the way, so each frame blurs and fringes
// from the zoom of the frame before it.
Clip everyLayerZooming()
{
    Clip clip = movingClip();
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

// The recording as the reader gives it: its frames converted, and the decoder's own planes.
struct Recorded {
    std::vector<QImage> converted;
    std::vector<I420Planes> planes;
};

Recorded recordedFrames()
{
    auto reader = MediaReader::open(movingRecording());
    EXPECT_TRUE(reader && (*reader)->setVideoOutput({std::nullopt, FrameOrientation::upright}));
    VideoFrameConverter converter(movingRecording());
    Recorded recorded;
    for (;;) {
        auto frame = (*reader)->decodeVideoFrame();
        if (!frame || !*frame)
            break;
        auto picture = converter.convert(**frame);
        const std::optional<I420Planes> planes = (*frame)->i420();
        EXPECT_TRUE(picture && planes);
        if (!picture || !planes)
            break;
        recorded.converted.push_back(picture->image.copy());
        recorded.planes.push_back(*planes);
    }
    return recorded;
}

// A pointer in its spotlight that crosses the picture and leaves it at both sides, and a
// click (its ring) every half second.
Clip pointerClip()
{
    Clip clip = movingClip();
    clip.cursor = CursorStyle::standard();
    clip.cursor.spotlight = SpotlightStyle::subtle();
    return clip;
}

std::pair<CursorTrack, EventTrack> pointerTracks()
{
    CursorTrack cursor;
    for (int i = 0; i <= 240; ++i)
        cursor.samples.push_back(CursorSample{ProjectTime{i / 120.0}, -30 + i * 1.6, 20 + i * 0.61, 0});
    EventTrack events;
    for (double t = 0.1; t < 2; t += 0.5) {
        events.events.push_back(InputEvent{InputEvent::LeftMouseDown{ProjectTime{t}, -30 + t * 192, 20 + t * 73}});
        events.events.push_back(InputEvent{InputEvent::KeyDown{ProjectTime{t + 0.1}, 1, "s", InputEvent::command}});
    }
    return {cursor, events};
}

struct YuvPicture {
    std::vector<std::uint8_t> planes[3];
    int strides[3];
    explicit YuvPicture(QSize size = kCanvas) : strides{size.width(), size.width() / 2, size.width() / 2}
    {
        for (int p = 0; p < 3; ++p)
            planes[p].resize(static_cast<std::size_t>(strides[p]) * (p == 0 ? size.height() : size.height() / 2));
    }
    std::uint8_t* const* data()
    {
        pointers = {planes[0].data(), planes[1].data(), planes[2].data()};
        return pointers.data();
    }
    std::uint8_t at(int p, int x, int y) const
    {
        const int shift = p == 0 ? 0 : 1;
        return planes[p][static_cast<std::size_t>(y >> shift) * strides[p] + (x >> shift)];
    }
    std::array<std::uint8_t*, 3> pointers{};
};

} // namespace

// Frames that show the recording as it is come as the decoder's own planes with only the
// pieces drawn over them in BGRA: the pointer, its spotlight, the rings, captions,
// annotations and keystrokes, the very pixels the frame composed whole has there, and
// nothing drawn outside them. Any other frame comes
// composed, as before.
TEST(ClipFrameSource, FramesShownAsTheyAreComeAsTheDecodersPlanesWithWhatIsDrawnOverThem)
{
    ensureGuiApplication();
    const auto [cursor, events] = pointerTracks();
    const Recorded recorded = recordedFrames();
    ASSERT_EQ(recorded.planes.size(), 60U);
    struct Case {
        const char* name;
        std::function<void(ClipFrameRequest&)> change;
        std::function<bool(std::size_t frame)> asIs;
    };
    Clip every;
    addEveryLayer(every, 2);
    TextOverlay text;
    text.text = "Later";
    text.timeRange = TimeRange::fromStartEnd(ProjectTime{1}, ProjectTime{3});
    const Case cases[] = {
        {"the pointer alone", [](ClipFrameRequest&) {}, [](std::size_t) { return true; }},
        {"captions, annotations and keystrokes", [&](ClipFrameRequest& r) {
             r.clip.captions = every.captions;
             r.clip.annotations = every.annotations;
             r.clip.showKeystrokes = true;
         }, [](std::size_t) { return true; }},
        {"a text from 1 s", [&](ClipFrameRequest& r) { r.clip.textOverlays = {text}; },
         [](std::size_t frame) { return frame < 30; }},
        {"a colour grade", [](ClipFrameRequest& r) { r.clip.colorGrade.exposure = 0.5; }, [](std::size_t) { return false; }},
        {"a row hidden", [](ClipFrameRequest& r) { r.hidden = true; }, [](std::size_t) { return false; }},
        {"not asked", [](ClipFrameRequest& r) { r.i420WhereUndrawn = false; }, [](std::size_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipFrameRequest request{movingRecording(), pointerClip(), cursor, events, {}, kCanvas};
        request.i420WhereUndrawn = true;
        c.change(request);
        const std::vector<QImage> expected = composedInTurn(request.clip, cursor, events);
        ASSERT_EQ(expected.size(), 60U);
        const bool hidden = request.hidden;
        auto source = ClipFrameSource::open(std::move(request), FrameTiming{0, true});
        ASSERT_TRUE(source) << source.error().message();
        std::size_t index = 0;
        std::size_t patches = 0;
        for (;; ++index) {
            auto frame = (*source)->next();
            ASSERT_TRUE(frame) << frame.error().message();
            if (!*frame)
                break;
            ASSERT_LT(index, expected.size());
            ASSERT_EQ((*frame)->i420.has_value(), c.asIs(index)) << "frame " << index;
            if (!(*frame)->i420) {
                if (!hidden) {
                    ASSERT_EQ((*frame)->image.qimage(), expected[index]) << "frame " << index;
                }
                continue;
            }
            const I420Picture& picture = *(*frame)->i420;
            YuvPicture made;
            picture.writeInto(made.data(), made.strides);
            YuvPicture whole;
            const QImage composed = expected[index].convertToFormat(QImage::Format_ARGB32_Premultiplied);
            convertBgraToI420(composed.constBits(), static_cast<int>(composed.bytesPerLine()), kCanvas.width(),
                              kCanvas.height(), whole.data(), whole.strides);
            const I420Planes& decoded = recorded.planes[index];
            patches += picture.patches.size();
            for (const I420Picture::Patch& patch : picture.patches)
                ASSERT_TRUE(patch.at.x() % 2 == 0 && patch.at.y() % 2 == 0 && patch.image.width() % 2 == 0
                            && patch.image.height() % 2 == 0
                            && QRect(QPoint(0, 0), kCanvas).contains(QRect(patch.at, patch.image.size())));
            for (int y = 0; y < kCanvas.height(); ++y) {
                for (int x = 0; x < kCanvas.width(); ++x) {
                    const bool drawn = std::any_of(picture.patches.begin(), picture.patches.end(), [&](const auto& patch) {
                        return QRect(patch.at, patch.image.size()).contains(x, y);
                    });
                    for (int p = 0; p < 3; ++p) {
                        if (p > 0 && (x % 2 != 0 || y % 2 != 0))
                            continue;
                        const int shift = p == 0 ? 0 : 1;
                        const std::uint8_t own = decoded.data[p][(y >> shift) * decoded.strides[p] + (x >> shift)];
                        ASSERT_EQ(made.at(p, x, y), drawn ? whole.at(p, x, y) : own)
                            << "frame " << index << " plane " << p << " at " << x << "," << y;
                    }
                    if (!drawn) {
                        ASSERT_EQ(expected[index].pixel(x, y), recorded.converted[index].pixel(x, y))
                            << "drawn outside the pieces: frame " << index << " at " << x << "," << y;
                    }
                }
            }
        }
        EXPECT_EQ(index, expected.size());
        if (c.asIs(0)) {
            EXPECT_GT(patches, 60U);   // the pointer, its spotlight, and rings
        }
    }
}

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

namespace {

// A test picture of `size`, one frame, made once per size.
std::filesystem::path recordingOfSize(QSize size)
{
    static TempDir folder;
    const std::filesystem::path path = folder / fmt::format("moving-{}x{}.mov", size.width(), size.height());
    if (!std::filesystem::exists(path)) {
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                               fmt::format("testsrc2=s={}x{}:r=30:d=1", size.width(), size.height()), "-frames:v", "1",
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string()}));
    }
    return path;
}

// The first frames of a render, as the writer gets them: the 4:2:0 picture, and the
// pieces drawn over it in BGRA (none where the frame came composed).
struct Written {
    YuvPicture picture;
    bool inPlanes = false;
    std::vector<QRect> patches;
};

constexpr std::size_t kFramesCompared = 1;

std::vector<Written> firstFrames(ClipFrameRequest request)
{
    const QSize canvas = request.canvas;
    auto source = ClipFrameSource::open(std::move(request), FrameTiming{0, true});
    EXPECT_TRUE(source);
    std::vector<Written> frames;
    while (source && frames.size() < kFramesCompared) {
        auto frame = (*source)->next();
        EXPECT_TRUE(frame);
        if (!frame || !*frame)
            break;
        Written written{YuvPicture(canvas), (*frame)->i420.has_value(), {}};
        if (written.inPlanes) {
            (*frame)->i420->writeInto(written.picture.data(), written.picture.strides);
            for (const I420Picture::Patch& patch : (*frame)->i420->patches)
                written.patches.emplace_back(patch.at, patch.image.size());
        } else {
            const QImage composed = (*frame)->image.qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            convertBgraToI420(composed.constBits(), static_cast<int>(composed.bytesPerLine()), canvas.width(),
                              canvas.height(), written.picture.data(), written.picture.strides);
        }
        frames.push_back(std::move(written));
    }
    return frames;
}

// Peak signal to noise of b against a over all three planes, in dB (infinite where equal).
double psnr(const YuvPicture& a, const YuvPicture& b)
{
    double squares = 0;
    std::size_t samples = 0;
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < a.planes[p].size(); ++i) {
            const double d = double(a.planes[p][i]) - double(b.planes[p][i]);
            squares += d * d;
        }
        samples += a.planes[p].size();
    }
    return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

} // namespace

// A recording that lies still on its background, shrunk into the padding of the typical
// look or laid at its own size, comes as planes made from the decoder's samples, converted
// to BGRA only where its rounded corners, its odd edges and the pieces drawn over it meet:
// within 45 dB of the frame composed in BGRA for every export preset's canvas, and the very
// same samples wherever the recording and the pieces drawn over it do not reach.
TEST(ClipFrameSource, StillRecordingsComeInPlanesCloseToTheComposedFrame)
{
    ensureGuiApplication();
    const EventTrack events = pointerTracks().second;
    struct Case {
        std::string name;
        QSize canvas;
        QSize recording;
        std::function<void(Clip&)> look;
    };
    const auto typical = [](Clip& clip) {
        clip.background = BackgroundStyle::standard();
        clip.frame = FrameStyle::standard();
    };
    std::vector<Case> cases;
    for (const ExportConfiguration::Preset& preset : ExportConfiguration::Preset::all()) {
        const QSize size = preset.size().toSize();
        cases.push_back({std::string(preset.name()), size, size, typical});
    }
    cases.push_back({"odd edges, zoomed in a little", QSize(322, 182), QSize(320, 180), [&](Clip& clip) {
                         typical(clip);
                         clip.frame.paddingFraction = 0.07;
                         clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0.05, 0.05, 0.9, 0.9},
                                                                        EasingCurve::linear});
                     }});
    cases.push_back({"laid at its own size", QSize(320, 180), QSize(640, 360), [](Clip& clip) {
                         clip.frame.paddingFraction = 0;
                         clip.frame.cornerRadius = 12;
                         clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0.25, 0.25, 0.5, 0.5},
                                                                        EasingCurve::linear});
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = pointerClip();
        clip.sourceSize = Size{double(c.recording.width()), double(c.recording.height())};
        clip.showKeystrokes = true;
        c.look(clip);
        // The pointer, its spotlight and the keystrokes drawn over the recording.
        CursorTrack cursor;
        for (const double t : {0.0, 1.0})
            cursor.samples.push_back(CursorSample{ProjectTime{t}, c.recording.width() * (0.4 + 0.2 * t),
                                                  c.recording.height() * 0.5, 0});
        ClipFrameRequest request{recordingOfSize(c.recording), clip, cursor, events, {}, c.canvas};
        request.projectCanvas = c.recording;
        const std::vector<Written> composed = firstFrames(request);
        request.i420WhereUndrawn = true;
        const std::vector<Written> laid = firstFrames(request);
        ASSERT_EQ(composed.size(), kFramesCompared);
        ASSERT_EQ(laid.size(), kFramesCompared);
        ASSERT_TRUE(laid[0].inPlanes && !composed[0].inPlanes);
        EXPECT_FALSE(laid[0].patches.empty());   // the pointer

        Compositor compositor{QSizeF(c.canvas)};
        const FrameLook look = Compositor::lookOf(clip, ProjectTime{0}, cursor);
        ASSERT_TRUE(compositor.laysStill(clip, look, c.recording));
        const QRect placed = compositor.laidStill(look, c.recording).placed;
        const QRect reached(placed.left() & ~1, placed.top() & ~1, placed.width() + 2, placed.height() + 2);
        for (std::size_t f = 0; f < kFramesCompared; ++f) {
            const double db = psnr(composed[f].picture, laid[f].picture);
            std::printf("[ PSNR     ] %s frame %zu: %.1f dB\n", c.name.c_str(), f, db);
            EXPECT_GE(db, 45.0) << "frame " << f;
            for (int y = 0; y < c.canvas.height(); y += 2) {
                for (int x = 0; x < c.canvas.width(); x += 2) {
                    const QRect block(x, y, 2, 2);
                    if (reached.intersects(block)
                        || std::any_of(laid[f].patches.begin(), laid[f].patches.end(),
                                       [&](const QRect& patch) { return patch.intersects(block); }))
                        continue;
                    for (int p = 0; p < 3; ++p)
                        for (int k = 0; k < (p == 0 ? 4 : 1); ++k)
                            ASSERT_EQ(laid[f].picture.at(p, x + k % 2, y + k / 2),
                                      composed[f].picture.at(p, x + k % 2, y + k / 2))
                                << "frame " << f << " plane " << p << " at " << x << "," << y;
                }
            }
        }
    }
}
