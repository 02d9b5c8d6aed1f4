#pragma once

#include "Platform/Image/Image.h"

#include <QWidget>

class PreviewRenderer;
class QTimer;

// The preview's picture: the renderer's frame fitted into the widget with black bars. It
// composes again only when something it shows changed (a frame, the playhead, the clip,
// its size), at most 60 times a second, and never while hidden.
class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 60;

    explicit PreviewCanvas(PreviewRenderer& renderer, QWidget* parent = nullptr);

    void markChanged();
    // The last composed canvas, before fitting.
    const Image& frame() const { return frame_; }

signals:
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renderIfChanged();

    PreviewRenderer& renderer_;
    QTimer* pace_;
    bool changed_ = true;
    Image frame_;
};
