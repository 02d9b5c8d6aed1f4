#pragma once

#include "Compositor/ImageCache.h"
#include "Compositor/PersonSegmenter.h"
#include "Document/CameraOverlay.h"
#include "Platform/Image/Image.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <memory>

// The presenter's camera in a bubble on the canvas: the middle square of the camera
// picture, optionally mirrored and with the room blurred or removed, cut to a circle,
// a square or a rounded square, centred on its position, over its drop shadow and inside
// its border. Or the picture filling the whole canvas.
class CameraBubble {
public:
    // Without a segmenter, background removal leaves the picture unchanged.
    CameraBubble(QSizeF canvasSize, std::unique_ptr<PersonSegmenter> segmenter = nullptr);

    // basis: the length the bubble's size is a fraction of; 0 for the canvas's shorter side.
    void draw(Image& canvas, const Image& camera, const CameraOverlay& config, double basis = 0);
    // The picture enlarged to cover the canvas, centred, mirrored as the bubble is.
    void drawFullscreen(Image& canvas, const Image& camera, const CameraOverlay& config);

    // The picture with its background blurred (radius 24, edges repeated) or made
    // transparent where the mask has no person; unchanged when there is no mask.
    Image applyBackgroundRemoval(const Image& picture, CameraOverlay::BackgroundRemovalMode mode);

    // A filled disc of 2 × radius (truncated) pixels filling its square, in the colour
    // at 8 bits, kept by size and colour.
    Image solidCircle(double radius, const RGBAColor& color);

    std::size_t circleCacheSize() const;

private:
    struct Key {
        std::int64_t radiusX2 = 0;
        std::int64_t colorHash = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    // The part of the picture blurred with radius 24, edges repeated; away from the
    // part's edges inside the picture, the pixels of the whole picture's blur.
    Image blurredRoom(const Image& picture, QRect part);
    // The area of the picture with its background removed; null when it stays unchanged.
    Image backgroundRemoved(const Image& picture, CameraOverlay::BackgroundRemovalMode mode, QRect area);
    // For a bubble of at most half its square's side: the square drawn at the bubble's
    // size, its room blurred on a reduced copy and drawn so too, blended there under the
    // mask made at that size. Null when the picture stays unchanged.
    Image smallBubbleRemoved(const Image& picture, const CameraOverlay& config, QRect square, double side, int pixels);
    // picture's shown rectangle drawn over a transparent square of pixels, filling side.
    static Image squareDrawn(const Image& picture, QRectF shown, double side, int pixels, bool mirror);

    QSizeF canvasSize_;
    std::unique_ptr<PersonSegmenter> segmenter_;
    // The last picture whose room was blurred, the part blurred and its blur: a camera
    // slower than the output shows each picture on several frames. Its cache key changes
    // with every write, so an equal key is the same picture. The rendering thread's.
    Image blurredPicture_;
    QRect blurredPart_;
    Image blurredRoom_;
    // The last area with its background removed, and what made it: the picture and the
    // mask (both by cache key), the mode and the area (for a small bubble, its square).
    // The rendering thread's.
    struct Removed {
        Image picture;
        QImage mask;
        CameraOverlay::BackgroundRemovalMode mode = CameraOverlay::BackgroundRemovalMode::off;
        QRect area;
        Image removed;
        // A small bubble's: its side and mirroring (0 for the area at its own size).
        double side = 0;
        bool mirror = false;
    };
    Removed lastRemoved_;
    // The last picture's square and blurred room drawn at a small bubble's size, and what
    // made them: the picture (by cache key), its square, the side and the mirroring; the
    // room blurred on a copy reduced by factor. The rendering thread's.
    struct SmallSquare {
        Image picture;
        QRect square;
        double side = 0;
        bool mirror = false;
        Image drawn;
        Image room;
    };
    SmallSquare lastSmall_;
    // The last bubble and what it was drawn from: the picture (by cache key), the part of
    // it shown, the side, the mirroring and the shape. The rendering thread's.
    struct Sprite {
        Image picture;
        QRectF shown;
        double side = 0;
        bool mirror = false;
        CameraOverlay::Shape shape = CameraOverlay::Shape::circle;
        Image bubble;
    };
    Sprite lastSprite_;
    // The bubble's shadow: the shape filled in the shadow's colour and opacity, blurred by
    // half its radius, with the margin the blur spreads into. Kept while neither changes.
    // The rendering thread's.
    struct Shadow {
        double side = 0;
        CameraOverlay::Shape shape = CameraOverlay::Shape::circle;
        ShadowStyle style;
        Image image;
        int margin = 0;
    };
    Shadow lastShadow_;
    // The kept shadow for the side and the config's shadow and shape; null when none is drawn.
    const Shadow* shadowFor(double side, const CameraOverlay& config);
    // What the sprites around a bubble are made for: the position's fraction of a pixel, the
    // side and the config's shadow, border and shape.
    struct Around {
        QPointF phase;
        double side = 0;
        ShadowStyle shadow;
        double borderWidth = 0;
        RGBAColor borderColor;
        CameraOverlay::Shape shape = CameraOverlay::Shape::circle;

        static Around of(QPointF phase, double side, const CameraOverlay& config);
        bool operator==(const Around&) const = default;
    };
    // The shadow, the bubble and its border laid together on a sprite at the fraction of a
    // pixel of topLeft, and what made it: the bubble (by cache key) and what is around it;
    // corner is the sprite's whole-pixel offset from topLeft's pixel. The rendering thread's.
    struct Composite {
        Image bubble;
        Around around;
        QPoint corner;
        Image image;
    };
    Composite lastComposite_;
    // What the composite lays around the bubble, the same for every picture: the sprite with
    // the shadow alone on it, the border alone on a sprite of the same size (null without
    // one), and where the bubble goes between them. Kept for what is around the bubble and
    // its size. The rendering thread's.
    struct Frame {
        Around around;
        QSize bubbleSize;
        QPoint corner;
        Image under;
        Image border;
        QPointF bubbleAt;
    };
    Frame lastFrame_;
    // The kept frame for a bubble of size at topLeft's fraction phase; null image when none.
    const Frame* frameFor(QPointF phase, QSize bubbleSize, double side, const CameraOverlay& config);
    // The bubble over its shadow and inside its border, its top-left corner at topLeft.
    void drawBubble(Image& canvas, const Image& bubble, QPointF topLeft, double side, const CameraOverlay& config);
    // The bubble's shape cut out of a square of side drawn in it.
    void applyShape(Image& bubble, CameraOverlay::Shape shape, double side);
    static void drawBorder(Image& canvas, QPointF topLeft, double side, const CameraOverlay& config);
    ImageCache<Key, KeyHash> circles_{64, std::size_t{256} << 20};
};
