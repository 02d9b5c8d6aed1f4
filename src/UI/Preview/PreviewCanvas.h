#pragma once

#include "Platform/Image/Image.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QWidget>

#include <optional>

class PreviewRenderer;
class QTimer;

// When the preview's frames begin: on a grid of 60 points a second, so a timer firing late
// does not push the frames after it, and while the player plays just after its picture
// changes, so each recorded frame is composed once whatever the grid's phase was. While it
// plays, a frame begun late (after a slow one) does not push the grid either: a frame more
// than a grid step late moves on to the grid's next point in the same phase. Times in
// nanoseconds of one steady clock.
struct FramePacing {
    static constexpr qint64 kInterval = 1'000'000'000 / 60;
    // How long after the picture changes its frame begins: timers fire late, not early.
    static constexpr qint64 kAfterPictureChange = 2'000'000;

    qint64 scheduled = 0;   // the grid point of the frame begun last
    qint64 allowed = 0;     // no frame begins before this

    // When a frame for a change at `now` begins; `pictureChange`, when the player plays and
    // its next picture is decoded, is when that picture is due (or was, when already past).
    qint64 schedule(qint64 now, std::optional<qint64> pictureChange);
    // A frame scheduled by schedule() begins at `now`.
    void begin(qint64 now);
};

// The preview's picture: the renderer's frame fitted into the widget with black bars. It
// composes again only when something it shows changed (a frame, the playhead, the clip,
// its size), starting at most 60 times a second (FramePacing) and never while hidden;
// while the player plays, not before its next picture is decoded.
// Composing runs on a worker of its own, one frame at a time: a change while a frame is
// being composed is taken up, as it is then, once that frame is in, so the newest state
// wins and nothing queues up behind a slow frame.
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
    // A line drawn over the picture's top edge by this widget only, never into the frame;
    // none when empty.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }
    // Where the notice is drawn, in widget pixels; empty when none is.
    QRect noticeRect() const;

signals:
    void frameRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renderIfChanged();
    void composed(Image frame);
    void schedule();

    PreviewRenderer& renderer_;
    QTimer* pace_;
    QElapsedTimer clock_;
    FramePacing pacing_;
    bool changed_ = true;
    bool composing_ = false;
    Image frame_;
    QString notice_;
    QThreadPool worker_;
};
