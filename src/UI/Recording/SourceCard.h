#pragma once

#include "Capture/CaptureSource.h"

#include <QAbstractButton>
#include <QVariantAnimation>

class SourceThumbnailCache;

// One capture source in the source picker's grid: its thumbnail (or its kind's symbol
// until one is cached) above its title and subtitle, each on one line. A click emits
// clicked() and changes nothing by itself; the picker decides isSelected.
// A card of a source the desktop chooses at the start (Wayland's portal) shows a drawing
// of its kind instead of a thumbnail, and asks the cache for nothing.
//
// Thumbnails: a card asks the cache for its source when it comes into view (into the
// scroll area's viewport, shown) and on every change of the cache while it is in view
// without an image. A card out of view asks for nothing; the picker calls
// updateVisibility() when scrolling or layout may have moved it.
class SourceCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double thumbnailAspect = 1.6;
    static constexpr double hoverScale = 1.02;

    enum class Picture { thumbnail, illustration };

    SourceCard(CaptureSource source, SourceThumbnailCache& thumbnails, QWidget* parent = nullptr,
               Picture picture = Picture::thumbnail);

    const CaptureSource& source() const { return source_; }
    Picture picture() const { return picture_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovering() const { return hovering_; }
    bool isInView() const { return inView_; }

    // The accessible label: the kind's description with the title (and subtitle).
    static QString accessibilityDescription(const CaptureSource& source);
    static const char* placeholderSymbol(CaptureSource::Kind kind);

    // Looks again whether the card is in view; coming into view fetches its thumbnail.
    void updateVisibility();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void nextCheckState() override {}

private:
    void fetchIfInViewWithoutImage();
    void animate(QVariantAnimation& animation, double target);

    CaptureSource source_;
    SourceThumbnailCache& thumbnails_;
    Picture picture_;
    bool selected_ = false;
    bool hovering_ = false;
    bool inView_ = false;
    // 0 … 1 towards hovered and towards selected.
    QVariantAnimation hoverAnimation_;
    QVariantAnimation selectAnimation_;
};
