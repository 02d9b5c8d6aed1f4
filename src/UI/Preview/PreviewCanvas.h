#pragma once

#include "Platform/Image/Image.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QWidget>

class PreviewRenderer;
class QTimer;

// The preview's picture: the renderer's frame fitted into the widget with black bars. It
// composes again only when something it shows changed (a frame, the playhead, the clip,
// its size), starting at most 60 times a second and never while hidden. Composing runs on
// a worker of its own, one frame at a time: a change while a frame is being composed is
// taken up, as it is then, once that frame is in, so the newest state wins and nothing
// queues up behind a slow frame.
class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 60;

    explicit PreviewCanvas(PreviewRenderer& renderer, QWidget* parent = nullptr);
    // Waits for the frame being composed.
    ~PreviewCanvas() override;

    void markChanged();
    // The last composed canvas, before fitting.
    const Image& frame() const { return frame_; }
    // A frame is being composed now.
    bool isComposing() const { return composing_; }

signals:
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renderIfChanged();
    void composed(Image frame);

    PreviewRenderer& renderer_;
    QTimer* pace_;
    QElapsedTimer sinceStart_;   // since the last frame began
    bool changed_ = true;
    bool composing_ = false;
    Image frame_;
    QThreadPool worker_;
};
