#pragma once

#include "Compositor/AreaShrink.h"
#include "Compositor/FrameLayout.h"
#include "Compositor/FrameLook.h"
#include "Compositor/FrameOverlays.h"
#include "Compositor/ImageCache.h"
#include "Compositor/Layer.h"
#include "Compositor/LookScale.h"
#include "Compositor/ModelPersonSegmenter.h"
#include "Document/BackgroundStyle.h"
#include "Document/Codec/Json.h"
#include "Effects/CubeLUT.h"
#include "Math/ProjectTime.h"
#include "Platform/Image/Image.h"

#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct Clip;
struct CursorTrack;
struct EventTrack;
struct GradientFill;

// Renders output frames of one clip on a canvas of fixed size, for a preview or an
// export. One instance composes one frame at a time (its reused state is not locked);
// its caches are guarded by one lock so that helper threads may share them. Stages never
// fail: one that cannot build its bitmap hands back its input for that frame.
//
// Coordinates: layout rectangles (frame, content, source, zoom) are top-left; the
// rectangles stages take (corners, shadow, perspective) are image space, origin
// bottom-left, as ImageSpace::flip converts. Bitmaps are top-left in memory.
class Compositor {
public:
    // resources: the application's resource folder, holding "Wallpapers". segmentation:
    // when the camera's person mask is made; a preview passes background. scales: how the
    // look's own sizes are drawn on this canvas (see LookScales): the chrome, film grain and
    // halation, the animated blur and the pan blur by the recording's scale; the texts,
    // captions, annotations and keystroke badges by the canvas's. (The sizes a clip states
    // in canvas pixels are the caller's to scale, with scaledLook.)
    Compositor(QSizeF canvasSize, std::filesystem::path resources,
               ModelPersonSegmenter::Schedule segmentation = ModelPersonSegmenter::Schedule::everyFrame,
               LookScales scales = {});
    explicit Compositor(QSizeF canvasSize);

    QSizeF canvasSize() const { return canvasSize_; }
    QSize pixelSize() const { return pixelSize_; }
    LookScales scales() const { return {lookScale_, overlays_.canvasScale()}; }

    // The frame of clip at source time `time` from the decoded recording frame; cursor is
    // the clip's cursor track, already smoothed by the caller, events its input events,
    // cameraFrame the camera picture shown at that time (nothing draws no camera bubble).
    // Covers exactly the canvas.
    Image composeFrame(const Image& sourceImage, const Clip& clip, ProjectTime time, const CursorTrack& cursor,
                       const EventTrack& events = EventTrack{},
                       const std::optional<Image>& cameraFrame = std::nullopt);
    // What composeFrame reads of a clip at one time.
    static FrameLook lookOf(const Clip& clip, ProjectTime time, const CursorTrack& cursor);
    // The pipeline itself.
    Image composeLook(const Image& source, const FrameLook& look);

    // Where one frame's recording lands, fixed before anything is drawn; the stages
    // that draw over the recording (cursor, rings) place themselves with it.
    struct FrameGeometry {
        QRectF source;    // the zoom window in source pixels, top-left
        QRectF frame;     // the frame rectangle, top-left canvas pixels
        QRectF content;   // where the recording's pixels land, top-left
        QRectF frameBox;  // image space: the content rectangle, or the tilted frame's bounding box
        std::optional<FrameLayout::Perspective> perspective;  // the forward point map, when tilted
    };
    FrameGeometry geometryOf(const FrameLook& look) const;
    // The pipeline with the layers that lie over the placed recording drawn by overRecording.
    using OverRecording = std::function<void(Image& canvas, const FrameGeometry& geometry)>;
    Image composeLook(const Image& source, const FrameLook& look, const OverRecording& overRecording);

    // composeFrame in two steps, for a caller that overlaps frames: placeRecording lays the
    // recording, its frame and chrome on the background; finishFrame draws the overlays,
    // the effects and the motion blur over that. The two touch none of the same state, so
    // one may run for a frame while the other runs for the frame before; each must see
    // the frames in their order (its caches and the previous zoom follow that order).
    struct Placed {
        Image canvas;
        std::optional<FrameGeometry> geometry;   // nothing: no recording, the canvas is the background
    };
    Placed placeRecording(const Image& source, const FrameLook& look);
    // A recording's frame made two rows at a time where it is read: a decoded picture
    // converted as the placing reads it rather than stored whole first. Opaque.
    using RecordingRows = AreaShrink::RowPairs;
    // placeRecording of the frame the rows make, with the same bytes. Where placesFromRows
    // says so, only the rows the placing reads are made and the whole frame never is.
    Placed placeRecording(const RecordingRows& rows, const FrameLook& look);
    // Whether a frame of this look and size is placed from its rows without the whole
    // frame: shrunk into its place a row at a time, laid or blurred there. Callable from
    // any thread.
    bool placesFromRows(const FrameLook& look, QSize frameSize) const;
    Image finishFrame(Placed placed, const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                      const EventTrack& events, const std::optional<Image>& cameraFrame);

    // Whether a frame of this look shows a recording of `frameSize` as it is: laid over
    // exactly the whole canvas, unzoomed, ungraded, still, without chrome, corners, effects
    // or motion blur, with nothing over it but the pointer, its spotlight, the click rings,
    // captions, annotations and keystrokes (the caller knows there is no camera picture).
    // Such a frame is the recording's own pixels but inside drawnOverRecording's
    // rectangles. Callable from any thread.
    bool showsRecordingAsIs(const Clip& clip, const FrameLook& look, QSize frameSize) const;
    // For such a frame: rectangles (canvas pixels, even corners, inside the canvas) holding
    // every pixel drawOverRecording reads or writes. On the thread that finishes frames.
    std::vector<QRect> drawnOverRecording(const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                                          const EventTrack& events);
    // What finishFrame draws over such a frame's recording, drawn on a canvas that holds the
    // recording at least inside those rectangles; each frame in turn, as finishFrame.
    void drawOverRecording(Image& canvas, const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                           const EventTrack& events);

    // Whether a frame of this look lays the recording still inside the canvas, as it is or
    // shrunk by area, on a background without blur, unzoomed by motion, ungraded, without
    // chrome, tilt, animation, effects or motion blur, with nothing over it but what
    // drawOverRecording draws (the caller knows there is no camera picture), and the
    // recording's frame `frameSize` of even height. Such a frame can be made in the
    // encoder's 4:2:0 planes from the recording's own samples: see laidStill. Callable from
    // any thread.
    bool laysStill(const Clip& clip, const FrameLook& look, QSize frameSize) const;
    // For such a frame, what lies where: the frame is `under` but inside `placed`, which
    // holds the zoom window `crop` of the recording at placed's size, its corners rounded by
    // roundRow. Inside placed, away from the corners, the frame is the recording's pixels.
    struct LaidStill {
        QRect crop;       // the zoom window in the recording's frame
        QRect placed;     // where it lands, inside the canvas
        Image under;      // the canvas the recording lies on (background and shadow), the same
                          // bitmap from frame to frame while neither changes
        int cornerSide = 0;   // rows and columns from placed's corners that roundRow may change
        // Rounds the corners of row y of the placed recording (width pixels, BGRA) in place,
        // as the composed frame does; empty where nothing is rounded.
        std::function<void(int y, int width, std::uint32_t* row)> roundRow;
    };
    LaidStill laidStill(const FrameLook& look, QSize frameSize);

    // The cursor, rings, camera bubble, overlays, captions, annotations and keystrokes
    // of composeFrame.
    FrameOverlays& overlays() { return overlays_; }

    // The chrome drawn around frame (top-left canvas pixels), kept while neither the style
    // nor the frame changes.
    std::optional<Layer> chromeAround(const ChromeStyle& style, const QRectF& frame);

    // Backgrounds. renderBackground keeps the last one (style and canvas size).
    Image renderBackground(const BackgroundStyle& style);
    Image renderGradient(const GradientFill& fill) const;
    // The recording enlarged to cover the canvas and blurred with max(blurRadius, 10); its
    // edges are clamped first, so the background never fades towards the canvas edges.
    Image blurredExtension(const Image& source, double blurRadius) const;

    // Colour grade: the fixed chain of adjustments, each only off neutral, then the
    // look-up table. A neutral grade returns the very image passed in.
    Image drawColorGrade(const Image& image, const ColorGrade& grade);

    // Everything outside the rounded rectangle becomes transparent; the radius is
    // limited to half the rectangle's shorter side. radius <= 0 returns the layer.
    Layer applyRoundedCorners(Layer layer, const QRectF& rect, double radius);
    // The black drop shadow of rect, softened by radius / 2, moved by offset (positive y
    // moves it down on screen), at opacity; nothing when it cannot be drawn.
    std::optional<Layer> makeShadow(const QRectF& rect, double radius, QPointF offset, double opacity,
                                    double cornerRadius);
    struct Tilted {
        Layer layer;                           // canvas-sized
        FrameLayout::Perspective perspective;  // corners, bbox (the frame box), forward map
    };
    // The whole layer fitted onto the tilted corners of sourceRect.
    Tilted drawPerspective(const Layer& layer, const QRectF& sourceRect, double tiltX, double tiltY, double depth);

    // Look-up tables: the parsed table of a ".cube" file reference or of a built-in name;
    // nothing when it cannot be read. A reference or name that failed is not read again
    // by this compositor; for a custom table, until another reference is asked for.
    std::optional<CubeLUT> customLUT(const Bytes& bookmark);
    std::optional<CubeLUT> bundledLUT(const std::string& name);
    static void applyLUT(const CubeLUT& table, Image& image);

    // Motion blur of the finished canvas from the zoom change since the frame before, whose
    // zoom window is previousZoom (none: not blurred).
    Image applyMotionBlur(const Image& canvas, double zoomStrength, double panStrength, const QRectF& zoom,
                          const std::optional<QRectF>& previousZoom) const;

    std::size_t maskCacheSize() const;
    std::size_t shadowCacheSize() const;

private:
    struct IntKey {
        std::int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
        bool operator==(const IntKey&) const = default;
    };
    struct IntKeyHash {
        std::size_t operator()(const IntKey& k) const;
    };

    // Whether the look leaves the recording's pixels as they are but where it is placed and
    // what drawOverRecording draws: no animation, grade, chrome, effect or motion blur, and
    // no overlay but the sprites at the look's time.
    static bool drawsSpritesOnly(const Clip& clip, const FrameLook& look);
    Image coverCanvas(const Image& picture) const;
    Image pictureBackground(const std::optional<std::filesystem::path>& file) const;
    // What the look's animations do to the recording's layer at the look's time.
    struct Animated {
        double scale = 1, rotation = 0, positionX = 0, positionY = 0;
        double sigma = 0;   // the blur's deviation in pixels, 0 for none
        float opacity = 1;
        bool moved() const { return scale != 1 || rotation != 0 || positionX != 0 || positionY != 0; }
    };
    Animated animatedAt(const FrameLook& look) const;
    // What applyRoundedCorners masks on a layer lying at layer: the mask, where its top-left
    // lies on the layer, and the corner squares, in the order they are masked. The mask is
    // white away from its corners, so only its corner squares are kept, put together (the
    // first `side` rows and columns, then the last ones); maskSize is its whole size. Pixels
    // of a corner square outside the whole mask are cleared.
    struct CornerMask {
        Image mask;
        QPoint maskAt;
        QSize maskSize;
        int side = 0;
        std::array<QRect, 4> corners;
        // The masking of the layer's row y (width pixels), as applyRoundedCorners does it.
        void applyToRow(int y, int width, std::uint32_t* row) const;
    };
    std::optional<CornerMask> cornerMaskOf(QRect layer, const QRectF& rect, double radius);
    // The recording, resized to placed and blurred in place, blended onto the canvas from a
    // copy of it resized straight to half that size, which a blur halving its picture reads
    // instead: the full-size recording is never made. False, with nothing drawn, where the
    // blur does not halve its picture once.
    // Inside covered the blurred recording is opaque for sure, and is written as it is.
    struct Recording;
    bool blurFromHalf(Image& canvas, Recording& graded, QRect placed, double cornerRadius, const Animated& animated,
                      QRect covered);
    // placeRecording of either.
    Placed place(Recording& recording, const FrameLook& look);
    // How place() lays a recording of this look at placed: as the whole canvas (laid as it
    // is over exactly all of it, opaque), blurred in place, or laid in place inside the canvas.
    struct Laying {
        bool coversCanvas = false;
        bool blurring = false;
        bool inPlace = false;
    };
    Laying layingOf(const FrameLook& look, const FrameGeometry& geometry, QRect placed, const Animated& animation,
                    bool opaque) const;
    // The layer drawn onto the canvas moved, blurred and faded as the look's animations say.
    void drawAnimated(Image& canvas, const Layer& layer, const QRectF& frameBox, const Animated& animated) const;
    Image finishLook(Placed placed, const FrameLook& look, const OverRecording& overRecording);
    // background with the frame's shadow blended outside hole, kept while neither changes.
    Image shadowedBackground(const Image& background, const Layer& shadow, QRect hole);
    Image applyCinematicEffects(Image canvas, const FrameLook& look, std::optional<QPointF> cursorPoint);

    QSizeF canvasSize_;
    QSize pixelSize_;
    double lookScale_;
    std::filesystem::path resources_;

    // Each with its own lock.
    ImageCache<IntKey, IntKeyHash> maskCache_;
    ImageCache<IntKey, IntKeyHash> shadowCache_;
    // Guards every cache and table below. Held while an image is built only by the
    // background stage.
    mutable std::mutex cacheLock_;
    std::optional<Image> backgroundCache_;
    std::optional<BackgroundStyle> backgroundCacheKey_;
    struct ShadowedKey {
        qint64 background = 0;
        qint64 shadow = 0;
        QPoint at;
        QRect hole;
        bool operator==(const ShadowedKey&) const = default;
    };
    std::optional<Image> shadowedBackground_;
    ShadowedKey shadowedBackgroundKey_;
    struct ChromeKey {
        ChromeStyle style;
        QRectF frame;
        bool operator==(const ChromeKey&) const = default;
    };
    std::optional<ChromeKey> chromeKey_;
    std::optional<Layer> chrome_;
    std::map<Bytes, CubeLUT> lutCache_;
    std::map<std::string, CubeLUT> lutBundledCache_;
    std::optional<Bytes> failedCustomLUT_;
    std::set<std::string> failedBundledLUTs_;

    FrameOverlays overlays_;
};
