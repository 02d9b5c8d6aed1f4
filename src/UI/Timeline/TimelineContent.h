#pragma once

#include "UI/Timeline/PushedCursors.h"
#include "UI/Timeline/TimelinePaintCache.h"
#include "UI/Timeline/TimelineScene.h"

#include <QWidget>

#include <functional>

class ClipMediaCache;
class EditorState;

// The timeline's scrolling content, painted in one piece: row backgrounds, clip bars,
// keyframe markers and the playhead. A press lands on what hitTest() finds: the playhead
// starts a playhead drag; on a clip, a click selects it, a drag of more than 4 pixels moves
// it and one of more than 2 pixels from a trim handle trims that edge; a keyframe marker
// takes the press and does nothing; anywhere else scrubs (a click jumps, a drag follows the
// pointer). Shift snaps the playhead to clip edges. Its size is the content size of the
// project as it is now. It changes no project itself: it reports moves and trims.
class TimelineContent : public QWidget {
    Q_OBJECT
public:
    // The open project, read afresh on every paint and press; nullptr when none is open.
    using ProjectSource = std::function<const Project*()>;

    TimelineContent(EditorState& editor, ProjectSource project, QWidget* parent = nullptr);

    double pixelsPerSecond() const { return pixelsPerSecond_; }
    void setPixelsPerSecond(double pixelsPerSecond);
    TimelineScene scene() const;
    // Takes the project's size again and repaints; call whenever the project changes.
    void refresh();
    // Where the clip bars find their filmstrips and waveforms; none: bars without them.
    void setMediaCache(const ClipMediaCache* media) { media_ = media; mediaChanged(); }
    // The clips' filmstrips or waveforms changed: the still layers are painted afresh.
    void mediaChanged();
    // One clip's filmstrip or waveform changed: its bar is painted afresh.
    void clipMediaChanged(const Uuid& clipID);
    // Repaints the strips of the playhead's last and new places only; call whenever the
    // playhead time changes.
    void playheadMoved();
    // The still layers' image behind every paint.
    const TimelinePaintCache& paintCache() const { return paintCache_; }

    // The playhead drag, from the playhead here or its handle in the ruler: every report
    // (the press included) puts the playhead under the pointer's content x.
    void dragPlayhead(double contentX, bool shiftPressed);
    void endPlayheadDrag();
    bool isDraggingPlayhead() const { return draggingPlayhead_; }
    // A press on empty content is being dragged: the playhead follows it.
    bool isScrubbing() const { return scrubbing_; }
    // Cursors this content holds pushed: one while over the playhead, one while dragging it.
    int cursorDepth() const { return cursors_.depth(); }

    const std::optional<Uuid>& draggingClipID() const { return draggingClipID_; }
    const std::optional<Uuid>& trimmingClipID() const { return trimmingClipID_; }

signals:
    void pixelsPerSecondChanged();
    // A move ended with the pointer (dx, dy) pixels from where it was pressed.
    void clipMoveEnded(const Uuid& clipID, double dx, double dy);
    // A trim of one edge began, moved by `deltaSeconds` of timeline travel from its
    // press, and ended.
    void trimBegan(const Uuid& clipID, bool isLeft);
    void trimMoved(const Uuid& clipID, bool isLeft, double deltaSeconds);
    void trimEnded(const Uuid& clipID, bool isLeft);
    // The pointer of a playhead drag, a scrub, a move or a trim moved to content point `at`
    // (reported after the content followed it).
    void dragMoved(QPointF at, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Screen readers see the playhead ("Playhead", its time, the hint), one element per
    // keyframe marker and one button per clip bar.
    static void installAccessibility();
    void scrub(double contentX, bool shiftPressed);
    // One cursor while the pointer is over the playhead or a trim handle.
    void followHover(bool overResizable);
    bool overResizable(QPointF at) const;
    void followClipPress(QPointF at);
    void endClipPress();

    // A press on a clip that has not yet become a move or a trim.
    struct ClipPress {
        Uuid clipID;
        TimelineGeometry::TimelineHit::ClipPart part;
        QPointF at;
    };

    EditorState& editor_;
    ProjectSource project_;
    double pixelsPerSecond_ = TimelineMetrics::initialPixelsPerSecond;
    bool draggingPlayhead_ = false;
    bool scrubbing_ = false;
    bool hoveringResizable_ = false;
    std::optional<ClipPress> clipPress_;
    std::optional<Uuid> draggingClipID_;
    QPointF dragOffset_;
    std::optional<Uuid> trimmingClipID_;
    bool trimmingLeftEdge_ = true;
    double trimOffsetX_ = 0;
    PushedCursors cursors_;
    const ClipMediaCache* media_ = nullptr;
    TimelinePaintCache paintCache_;
    double shownPlayheadX_ = 0;   // where the last repaint asked for put the playhead
};
