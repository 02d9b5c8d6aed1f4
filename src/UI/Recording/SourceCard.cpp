/*
 * Paints a selectable card for one capture source by hand: a rounded background, a picture box and
 * two centred lines of text. Hover and selection each drive an animation between 0 and 1, and
 * paintEvent blends size, colours and border from the two current values. Pictures come from a
 * shared cache, which the card asks only once it is in view and has no image; the cache's change
 * signal then leads to a repaint. The height calculation and the painting use the same lengths and
 * fonts, so a change to the vertical arrangement must be made in both.
 */
#include "UI/Recording/SourceCard.h"

#include "Capture/SourceThumbnailCache.h"
#include "UI/Design/Brand.h"
#include "UI/Design/ColorMix.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Recording/PortalSourceArt.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kPadding = 8;
constexpr double kSpacing = 12;
constexpr double kTextSpacing = 2;
constexpr double kTextBottom = 4;
// Room around the card for its hover growth.
constexpr double kGrowthMargin = 3;

QFont titleFont() { return systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold); }
QFont subtitleFont() { return systemFont(TextRole::caption); }

} // namespace

// The cache is held by reference and must outlive the card. The source is moved into source_
// before the body runs, so the body must read source_, not the parameter.
SourceCard::SourceCard(CaptureSource source, SourceThumbnailCache& thumbnails, QWidget* parent, Picture picture)
    : QAbstractButton(parent), source_(std::move(source)), thumbnails_(thumbnails), picture_(picture)
{
    setObjectName(QString::fromStdString(source_.id));
    setText(QString::fromStdString(source_.title));
    setCheckable(true);   // so that assistive technologies hear "selected"
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Clicking does not take the focus, so the ring drawn at the end of paintEvent appears for
    // keyboard users and not after a mouse click.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibilityDescription(source_));
    setAccessibleDescription(localizedText("source.card.a11y.hint"));

    hoverAnimation_.setEasingCurve(Brand::Motion::quick().curve);
    hoverAnimation_.setDuration(static_cast<int>(Brand::Motion::quick().duration.count()));
    selectAnimation_.setEasingCurve(Brand::Motion::snappy().curve);
    selectAnimation_.setDuration(static_cast<int>(Brand::Motion::snappy().duration.count()));
    // Both ends at 0 give the animations a defined resting value, so the first paint shows a card
    // neither hovered nor selected.
    for (auto* animation : {&hoverAnimation_, &selectAnimation_}) {
        animation->setStartValue(0.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // The signal does not say which source it concerns, so the card checks its own image and asks
    // again if it is in view without one. update() only schedules a paint; the cache is read again
    // when paintEvent runs.
    connect(&thumbnails_, &SourceThumbnailCache::willChange, this, [this] {
        fetchIfInViewWithoutImage();
        update();
    });
}

const char* SourceCard::placeholderSymbol(CaptureSource::Kind kind)
{
    switch (kind) {
    case CaptureSource::Kind::display: return "display";
    case CaptureSource::Kind::window: return "macwindow";
    case CaptureSource::Kind::app: return "app.badge";
    }
    // Reached only for a value outside the enumerators, since the switch returns for each of them.
    return "display";
}

QString SourceCard::accessibilityDescription(const CaptureSource& source)
{
    switch (source.kind) {
    case CaptureSource::Kind::display:
        return localizedFormat(localizedString("source.card.a11y.display"), source.title, source.subtitle);
    case CaptureSource::Kind::window:
        return localizedFormat(localizedString("source.card.a11y.window"), source.title, source.subtitle);
    case CaptureSource::Kind::app: return localizedFormat(localizedString("source.card.a11y.app"), source.title);
    }
    return QString::fromStdString(source.title);
}

void SourceCard::setSelected(bool selected)
{
    // A repeated call with the same state must not restart the animation.
    if (selected == selected_)
        return;
    selected_ = selected;
    setChecked(selected);
    animate(selectAnimation_, selected ? 1 : 0);
}

// Runs from the value now on screen to the target, so a reversal does not jump: a pointer leaving
// at hover 0.4 fades from 0.4 to 0. The current value is read first because setting the start or
// end value recalculates it.
void SourceCard::animate(QVariantAnimation& animation, double target)
{
    const double from = animation.currentValue().toDouble();
    animation.stop();
    animation.setStartValue(isVisible() ? from : target);
    animation.setEndValue(target);
    if (isVisible()) {
        animation.start();
    } else {
        // A card that is not visible skips the motion. Start and end both equal the target, so it
        // is already in its final state when next shown. The value may not change here, in which
        // case valueChanged stays silent, hence the explicit update().
        animation.setCurrentTime(animation.duration());
        update();
    }
}

void SourceCard::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    animate(hoverAnimation_, 1);
    QAbstractButton::enterEvent(event);
}

void SourceCard::leaveEvent(QEvent* event)
{
    hovering_ = false;
    animate(hoverAnimation_, 0);
    QAbstractButton::leaveEvent(event);
}

void SourceCard::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Being scrolled into or out of a clipping parent sends no show or hide event, so inView_
    // follows scrolling only when updateVisibility is called again.
    updateVisibility();
}

void SourceCard::hideEvent(QHideEvent* event)
{
    // Cleared directly so that the next show counts as coming into view and checks for an image
    // again.
    inView_ = false;
    QAbstractButton::hideEvent(event);
}

void SourceCard::updateVisibility()
{
    // isVisible() stays true for a card scrolled outside its parent's area; the visible region is
    // empty there, which keeps such cards from requesting pictures.
    const bool inView = isVisible() && !visibleRegion().isEmpty();
    if (inView == inView_)
        return;
    inView_ = inView;
    if (inView_)
        fetchIfInViewWithoutImage();
}

void SourceCard::fetchIfInViewWithoutImage()
{
    // Cards with an illustration never ask the cache.
    if (picture_ == Picture::thumbnail && inView_ && !thumbnails_.image(source_.id))
        thumbnails_.fetchIfNeeded(source_);
}

// Adds up the same stack that paintEvent draws, from top margin to bottom. At a width of 240 the
// picture is 240 - 6 - 16 = 218 wide, and its height is that divided by thumbnailAspect. Rounding
// up keeps a fraction of a pixel from being cut off the bottom.
int SourceCard::heightForWidth(int width) const
{
    const double inner = width - 2 * kGrowthMargin - 2 * kPadding;
    const double text = QFontMetricsF(titleFont()).height() + kTextSpacing + QFontMetricsF(subtitleFont()).height();
    return static_cast<int>(std::ceil(2 * kGrowthMargin + 2 * kPadding + inner / thumbnailAspect + kSpacing + text + kTextBottom));
}

QSize SourceCard::sizeHint() const { return {240, heightForWidth(240)}; }

void SourceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double hover = hoverAnimation_.currentValue().toDouble();
    const double select = selectAnimation_.currentValue().toDouble();

    // Scaling works from the origin, so the centre is moved there and back to make the card grow
    // evenly on all sides. Everything drawn afterwards, text and focus ring included, is scaled
    // too.
    const QPointF centre = QRectF(rect()).center();
    const double scale = 1 + (hoverScale - 1) * hover;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    const QRectF card = QRectF(rect()).adjusted(kGrowthMargin, kGrowthMargin, -kGrowthMargin, -kGrowthMargin);
    const QColor restFill = mixedColor(whiteAt(0.02), whiteAt(0.06), hover);
    // Selection is mixed over the hover result, so both animations can run at once.
    const QColor fill = mixedColor(restFill, whiteAt(0.12), select);
    const QColor border = mixedColor(whiteAt(0.08), Brand::primary(), select);
    const double borderWidth = 1 + select;
    QPainterPath background;
    // A pen is centred on its path, so the path is inset by half the border width to keep the
    // stroke inside the card. Selected, the border is 2 wide and the inset 1.
    background.addRoundedRect(card.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
                              Brand::Radius::lg, Brand::Radius::lg);
    painter.fillPath(background, fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(background);

    const QRectF inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRectF thumbnail(inner.left(), inner.top(), inner.width(), inner.width() / thumbnailAspect);
    QPainterPath thumbnailShape;
    thumbnailShape.addRoundedRect(thumbnail, Brand::Radius::md, Brand::Radius::md);
    QLinearGradient gradient(thumbnail.topLeft(), thumbnail.bottomLeft());
    gradient.setColorAt(0, Brand::surfaceHigh());
    gradient.setColorAt(1, Brand::surface());
    // Painted in all cases: it is the backdrop for the placeholder symbol and shows through any
    // transparent parts of a picture.
    painter.fillPath(thumbnailShape, gradient);
    if (picture_ == Picture::illustration) {
        drawPortalSourceArt(painter, thumbnail, source_.kind);
    } else if (const std::optional<QImage> image = thumbnails_.image(source_.id); image && !image->isNull()) {
        // Filling the box with the picture's own shape, cut at the box's edges.
        const QSizeF fitted = QSizeF(image->size()).scaled(thumbnail.size(), Qt::KeepAspectRatioByExpanding);
        // For a 200 x 100 box, a 400 x 100 picture keeps its size and starts 100 left of the box,
        // so 100 is cut from each side.
        const QRectF target(thumbnail.center().x() - fitted.width() / 2, thumbnail.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // Without the restore, the clip would also hide the text and focus ring drawn below.
        painter.save();
        painter.setClipPath(thumbnailShape);
        painter.drawImage(target, *image);
        painter.restore();
    } else {
        // Also used for a null image. fetchIfInViewWithoutImage counts a stored null image as
        // present, so the card shows the symbol without asking again.
        const double size = 40;
        painter.drawPixmap(QPointF(thumbnail.center().x() - size / 2, thumbnail.center().y() - size / 2),
                           Symbols::pixmap(placeholderSymbol(source_.kind), size, whiteAt(0.4), devicePixelRatioF()));
    }

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const double textWidth = inner.width();
    const QRectF titleBox(inner.left(), thumbnail.bottom() + kSpacing, textWidth, titleMetrics.height());
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    painter.drawText(titleBox, Qt::AlignCenter,
                     titleMetrics.elidedText(QString::fromStdString(source_.title), Qt::ElideRight, textWidth));
    const QRectF subtitleBox(inner.left(), titleBox.bottom() + kTextSpacing, textWidth, subtitleMetrics.height());
    painter.setFont(subtitleFont());
    painter.setPen(whiteAt(0.55));
    painter.drawText(subtitleBox, Qt::AlignCenter,
                     subtitleMetrics.elidedText(QString::fromStdString(source_.subtitle), Qt::ElideRight, textWidth));
    // The ring lies 1 outside the card, within the growth margin, and its radius is 1 larger so
    // that its corners run parallel to the card's.
    if (hasFocus()) {
        painter.setPen(QPen(Brand::primary(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(-1, -1, 1, 1), Brand::Radius::lg + 1, Brand::Radius::lg + 1);
    }
}
