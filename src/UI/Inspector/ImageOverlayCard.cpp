/*
 * Shows one image overlay as a card and turns its controls into changes of the clip. User input
 * goes through the panel's onUpdate() as a mutation that finds the overlay by id, so the card
 * holds no pointer into a clip. Stored values come back through showOverlay(), which refreshes the
 * card's own copy, the timing line, the sliders and, for a different bookmark, the thumbnail. The
 * position rows, showTiming() and showThumbnail() read that copy, so it has to be current before
 * they run.
 */
#include "UI/Inspector/ImageOverlayCard.h"

#include "Document/TimeMap.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/SliderRow.h"
#include "UI/Inspector/ThumbnailPlaceholder.h"
#include "UI/Localization/LocalizedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first overlay with this id in the clip being changed; nothing when it is gone.
ImageOverlay* imageOverlayIn(Clip& clip, const Uuid& id)
{
    // The pointer leads into the clip's own list, so it holds only until overlays are added or
    // removed; it is used at once, inside one mutation.
    const auto found = std::find_if(clip.imageOverlays.begin(), clip.imageOverlays.end(),
                                    [&](const ImageOverlay& overlay) { return overlay.id == id; });
    return found == clip.imageOverlays.end() ? nullptr : &*found;
}

} // namespace

// The panel's clip_ must already hold the new clip, since the first timing line is computed from
// it. The card takes no parent here; inserting it into the panel's list layout gives it one.
ImageOverlayInspector::Card::Card(const ImageOverlay& overlay, ImageOverlayInspector& panel, ProjectSession& session)
    : id_(overlay.id), overlay_(overlay), thumbnail_(new QLabel(this)), placeholder_(new ThumbnailPlaceholder(this))
{
    setObjectName(QStringLiteral("ImageOverlayCard"));
    setProperty("overlayID", QString::fromStdString(overlay.id.uuidString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    thumbnail_->setObjectName(QStringLiteral("imageOverlayThumbnail"));
    thumbnail_->setFixedSize(ThumbnailPlaceholder::side, ThumbnailPlaceholder::side);
    placeholder_->setObjectName(QStringLiteral("imageOverlayPlaceholder"));
    header->addWidget(thumbnail_);
    header->addWidget(placeholder_);
    header->addWidget(textLabel(localizedText("inspector.image.title"),
                                systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), this));
    header->addStretch();
    auto* remove = new QToolButton(this);
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(Symbols::pixmap("trash", 12, whiteAt(0.4), devicePixelRatioF())));
    remove->setAccessibleName(localizedText("inspector.image.delete"));
    remove->setToolTip(localizedText("inspector.image.delete"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    const Uuid id = id_;
    // Captures the id by value and not the card, so the mutation does not depend on the card
    // outliving the click. Every overlay that carries the id goes, repeats included.
    connect(remove, &QToolButton::clicked, &panel, [&panel, id] {
        panel.onUpdate([id](Clip& changed) {
            std::erase_if(changed.imageOverlays, [&](const ImageOverlay& item) { return item.id == id; });
        });
    });
    header->addWidget(remove);
    column->addLayout(header);
    timing_ = textLabel(QString(), systemFont(TextRole::caption2), whiteAt(0.55), this);
    timing_->setObjectName(QStringLiteral("imageOverlayTiming"));
    column->addWidget(timing_);
    showTiming(panel.clip_);

    // Each row writes one field of the overlay with this id, if it is still there.
    const auto addRow = [&](const QString& label, double value, SliderRange range, SliderUnit unit,
                            std::function<void(ImageOverlay&, double)> write) {
        // The writer and the id are copied into both lambdas, because addRow's parameters are gone
        // by the time the slider moves.
        SliderRow* row = sliderRow(session, label, value, range, unit, std::nullopt, [&panel, id, write](double moved) {
            panel.onUpdate([id, write, moved](Clip& changed) {
                if (ImageOverlay* found = imageOverlayIn(changed, id))
                    write(*found, moved);
            });
        });
        column->addWidget(row);
        return row;
    };
    // A position row keeps the other coordinate as this card shows it.
    positionX_ = addRow(localizedText("inspector.image.positionX"), overlay.position.x, {0, 1}, SliderUnit::percent,
                        [this](ImageOverlay& changed, double x) { changed.position = {x, overlay_.position.y}; });
    // The other coordinate is read when the mutation runs, not when the row is made: with overlay_
    // at (0.2, 0.7), moving this row to 0.9 writes (0.2, 0.9).
    positionY_ = addRow(localizedText("inspector.image.positionY"), overlay.position.y, {0, 1}, SliderUnit::percent,
                        [this](ImageOverlay& changed, double y) { changed.position = {overlay_.position.x, y}; });
    scale_ = addRow(localizedText("inspector.image.scale"), overlay.scale, {0.01, 2}, SliderUnit::multiplier,
                    [](ImageOverlay& changed, double value) { changed.scale = value; });
    rotation_ = addRow(localizedText("inspector.image.rotation"), overlay.rotation, {-360, 360}, SliderUnit::raw,
                       [](ImageOverlay& changed, double value) { changed.rotation = value; });
    opacity_ = addRow(localizedText("inspector.image.opacity"), overlay.opacity, {0, 1}, SliderUnit::percent,
                      [](ImageOverlay& changed, double value) { changed.opacity = value; });
    cornerRadius_ = addRow(localizedText("inspector.image.cornerRadius"), overlay.cornerRadius, {0, 100}, SliderUnit::points,
                           [](ImageOverlay& changed, double value) { changed.cornerRadius = value; });
    showThumbnail();
}

void ImageOverlayInspector::Card::showOverlay(const ImageOverlay& overlay, const Clip& clip)
{
    // Compared before overlay_ is replaced; afterwards the two bookmarks would be equal and a new
    // picture would not be loaded.
    const bool newPicture = overlay.imageBookmark != overlay_.imageBookmark;
    overlay_ = overlay;
    showTiming(clip);
    positionX_->setValue(overlay.position.x);
    positionY_->setValue(overlay.position.y);
    scale_->setValue(overlay.scale);
    rotation_->setValue(overlay.rotation);
    opacity_->setValue(overlay.opacity);
    cornerRadius_->setValue(overlay.cornerRadius);
    if (newPicture)
        showThumbnail();
}

void ImageOverlayInspector::Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The 0.5 wide outline is centred on the path, so a 0.25 inset puts its outer edge on the
    // widget's edge instead of cutting it off.
    card.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    painter.fillPath(card, whiteAt(0.04));
    painter.setPen(QPen(whiteAt(0.06), 0.5));
    painter.drawPath(card);
}

void ImageOverlayInspector::Card::showTiming(const Clip& clip)
{
    // Both ends are mapped on their own and the length is their difference. If they map to 2.0 and
    // 5.0 in a clip starting at 10, the line gets 12.0 and 3.0.
    const double from = clipSeconds(clip, overlay_.timeRange.start.seconds);
    const double to = clipSeconds(clip, overlay_.timeRange.end().seconds);
    timing_->setText(localizedText("inspector.image.timing")
                         .arg(clip.timelineStart.seconds + from, 0, 'f', 1)
                         .arg(to - from, 0, 'f', 1));
}

void ImageOverlayInspector::Card::showThumbnail()
{
    // A bookmark that yields no picture clears the old pixmap and shows the placeholder, so the
    // two squares take turns in the same header.
    const std::optional<QPixmap> picture = thumbnail(overlay_.imageBookmark, devicePixelRatioF());
    thumbnail_->setPixmap(picture ? *picture : QPixmap());
    thumbnail_->setVisible(picture.has_value());
    placeholder_->setVisible(!picture.has_value());
}
