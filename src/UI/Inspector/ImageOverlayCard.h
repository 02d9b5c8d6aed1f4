#pragma once

#include "Document/ImageOverlay.h"
#include "UI/Inspector/ImageOverlayInspector.h"

#include <QWidget>

class QLabel;
class SliderRow;

// One image overlay in its inspector: thumbnail, title and delete above its six slider
// rows, each of which writes one field of the overlay with this id while it is there.
class ImageOverlayInspector::Card final : public QWidget {
public:
    Card(const ImageOverlay& overlay, ImageOverlayInspector& panel, ProjectSession& session);

    const Uuid& id() const { return id_; }
    void showOverlay(const ImageOverlay& overlay, const Clip& clip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where it starts on the timeline and how long it lasts, in seconds as the viewer sees them.
    void showTiming(const Clip& clip);
    void showThumbnail();

    Uuid id_;
    ImageOverlay overlay_;
    QLabel* thumbnail_;
    QWidget* placeholder_;
    QLabel* timing_;
    SliderRow* positionX_;
    SliderRow* positionY_;
    SliderRow* scale_;
    SliderRow* rotation_;
    SliderRow* opacity_;
    SliderRow* cornerRadius_;
};
