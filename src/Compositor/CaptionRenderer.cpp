/*
 * Turns the captions active at a given time into sprites and puts them on the canvas. For each
 * one, draw finds the spoken word, gets the image for that highlight state and lets
 * captionPlacement choose the rectangle, shrinking the image if it does not fit. An image is laid
 * out twice, first to measure the text and then to centre it, and is kept in cache_ under a key of
 * what it shows. Layout works in pixels of the full-size look and placement in canvas pixels, with
 * scale_ between the two.
 */
#include "Compositor/CaptionRenderer.h"

#include "Compositor/CaptionPlacement.h"

#include "Compositor/FontTable.h"
#include "Compositor/FrameLayout.h"
#include "Compositor/SpritePainting.h"
#include "Math/Hashing.h"
#include "Platform/Image/Transform.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// These three are lengths in the full-size look, not canvas pixels: at a scale of 0.5 the padding
// of 18 covers 9 canvas pixels.
constexpr double kPadding = 18;
constexpr double kCornerRadius = 8;
constexpr double kMinLayoutWidth = 120;

struct Laid {
    double width = 0;   // the widest line
    double height = 0;  // every line with its leading
};

// Lays the text out in lines of at most `width`, centred within `width`.
Laid layOut(QTextLayout& layout, double width)
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Laid laid;
    // beginLayout drops the lines of an earlier pass, which lets captionImage lay out the same
    // object twice.
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, laid.height));
        laid.height += line.height() + std::max(line.leading(), 0.0);
        laid.width = std::max(laid.width, line.naturalTextWidth());
    }
    layout.endLayout();
    return laid;
}

} // namespace

std::size_t CaptionRenderer::KeyHash::operator()(const Key& key) const
{
    return hashFields(key.text, key.words, key.style, key.activeWordIndex, key.canvasWidth, key.canvasHeight);
}

std::int64_t CaptionRenderer::activeWordIndex(const Caption& caption, const CaptionsStyle& style, double seconds)
{
    if (!style.wordHighlight || !caption.words) {
        return -1;
    }
    const auto& words = *caption.words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The end is exclusive: of two words that meet at 2.0 seconds, the second is lit at 2.0.
        // Where words overlap, the earlier in the list wins.
        if (words[i].start.seconds <= seconds && seconds < words[i].endTime().seconds) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

std::optional<Image> CaptionRenderer::captionImage(const Caption& caption, const CaptionsStyle& style,
                                                   std::int64_t activeWord)
{
    Key key{{}, {}, style, activeWord, FrameLayout::truncatedInteger(canvasSize_.width()),
            FrameLayout::truncatedInteger(canvasSize_.height())};
    // The words are used during a pause too, when activeWord is -1 and each is plain, so the
    // wording and line breaks stay put while the highlight comes and goes.
    if (style.wordHighlight && caption.words && !caption.words->empty()) {
        for (const CaptionWord& word : *caption.words) {
            key.words.push_back(word.text);
        }
    } else {
        key.text = caption.text;
        // Without words the index cannot change the picture, so it is reset to let such calls
        // share one cache entry.
        key.activeWordIndex = -1;
    }
    if (auto found = cache_.find(key)) {
        return found;
    }
    // Drawn from the key alone.
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat plain;
    plain.setForeground(SpritePainting::qcolor(style.color));
    if (!key.words.empty()) {
        QTextCharFormat highlighted;
        highlighted.setForeground(SpritePainting::qcolor(style.highlightColor));
        for (std::size_t i = 0; i < key.words.size(); ++i) {
            if (i > 0) {
                text += QLatin1Char(' ');
            }
            const QString word = QString::fromStdString(key.words[i]);
            const bool active = static_cast<std::int64_t>(i) == key.activeWordIndex;
            // Ranges count QString units, so the start is read before the word is appended: "Hi
            // there" gives start 0, length 2, then start 3, length 5.
            formats.append({static_cast<int>(text.size()), static_cast<int>(word.size()), active ? highlighted : plain});
            text += word;
        }
    } else {
        text = QString::fromStdString(key.text);
    }
    if (formats.isEmpty()) {
        formats.append({0, static_cast<int>(text.size()), plain});
    }

    // std::clamp would hand a NaN back unchanged, so it is caught first and means the full width.
    const double fraction = std::isnan(style.maxWidthFraction) ? 1.0 : std::clamp(style.maxWidthFraction, 0.1, 1.0);
    // The box, padding included, never wider than the canvas; a word longer than a line breaks.
    const double inside = std::max(canvasSize_.width() / scale_ - 2 * kPadding, 1.0);
    // The limit inside is applied last and so beats the minimum of 120. At scale 1 and fraction 1,
    // a canvas 1920 wide lays out at 1884, and a canvas 100 wide at 64.
    const double layoutWidth = std::min(std::max(canvasSize_.width() / scale_ * fraction, kMinLayoutWidth), inside);
    QTextLayout layout(text, FontTable::systemFont(style.fontSize, style.fontWeight));
    layout.setFormats(formats);
    const Laid measured = layOut(layout, layoutWidth);
    // Rounded up because tw becomes the line width of the second pass; a width below the widest
    // line could break it again.
    const double tw = std::ceil(measured.width);
    const double th = std::ceil(measured.height);
    // Again at the text's own width, so every line centres within the box.
    layOut(layout, tw);

    const double w = tw + 2 * kPadding;
    const double h = th + 2 * kPadding;
    std::optional<Image> image =
        SpritePainting::boxSprite(QSizeF(w, h), scale_, kCornerRadius, style.backgroundColor,
                                  [&](QPainter& painter) { layout.draw(&painter, QPointF(kPadding, kPadding)); });
    // Only a finished image is kept, so a failed one is tried again on the next call.
    if (image) {
        cache_.insert(key, *image);
    }
    return image;
}

void CaptionRenderer::draw(Image& canvas, const CaptionsTrack& track, double seconds)
{
    const auto active = track.active(ProjectTime{seconds});
    for (const Caption& caption : active) {
        const auto image = captionImage(caption, track.style, activeWordIndex(caption, track.style, seconds));
        if (!image) {
            continue;
        }
        const QSizeF box(image->width(), image->height());
        const QRectF place = captionPlacement(canvasSize_, anchor(track.style.position).y, box);
        if (place.size() == box) {
            SpritePainting::drawAt(canvas, *image, place.topLeft());
        } else {
            // Made smaller first, then drawn as every sprite is, so that what it covers is known.
            const double s = place.width() / box.width();
            Image smaller = Image::transparent(QSize(static_cast<int>(std::ceil(place.width())),
                                                     static_cast<int>(std::ceil(place.height()))));
            Transform::drawTransformed(smaller, *image, QTransform::fromScale(s, s));
            SpritePainting::drawAt(canvas, smaller, place.topLeft());
        }
    }
}

QRectF captionPlacement(QSizeF canvas, double anchorY, QSizeF box)
{
    // Written as a negated test so that a NaN side is refused along with zero and negative ones.
    if (!(box.width() > 0 && box.height() > 0 && canvas.width() > 0 && canvas.height() > 0)) {
        return {};
    }
    // Kept inside the canvas: a low anchor on a short canvas would cut it, a long caption on
    // a wide, short one would run past its top and bottom.
    const double s = std::min({1.0, canvas.width() / box.width(), canvas.height() / box.height()});
    const QSizeF size = box * s;
    // On a 1920 × 1080 canvas with a 400 × 100 box, an anchor of 0.9 gives y = 922, while 0.98
    // would give 1008.4 and is held at 980. A box 2000 high is scaled by 0.54 to 216 × 1080 and
    // starts at 0.
    const double y = std::clamp(canvas.height() * anchorY - size.height() / 2.0, 0.0, canvas.height() - size.height());
    return {QPointF(canvas.width() / 2 - size.width() / 2.0, y), size};
}

std::size_t CaptionRenderer::cacheSize() const
{
    return cache_.size();
}
