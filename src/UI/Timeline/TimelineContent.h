#pragma once

#include "UI/Timeline/PushedCursors.h"
#include "UI/Timeline/TimelineScene.h"

#include <QWidget>

#include <functional>

class EditorState;

// The timeline's scrolling content, painted in one piece: row backgrounds, clip bars,
// keyframe markers and the playhead. A press lands on what hitTest() finds: the playhead
// starts a playhead drag, a clip is selected, a keyframe marker takes the press and does
// nothing, and anywhere else scrubs (a click jumps, a drag follows the pointer). Shift
// snaps to clip edges. Its size is the content size of the project as it is now.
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

    // The playhead drag, from the playhead here or its handle in the ruler: every report
    // (the press included) puts the playhead under the pointer's content x.
    void dragPlayhead(double contentX, bool shiftPressed);
    void endPlayheadDrag();
    bool isDraggingPlayhead() const { return draggingPlayhead_; }
    // Cursors this content holds pushed: one while over the playhead, one while dragging it.
    int cursorDepth() const { return cursors_.depth(); }

signals:
    void pixelsPerSecondChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Screen readers see the playhead ("Playhead", its time, the hint) and one element per
    // keyframe marker.
    static void installAccessibility();
    void scrub(double contentX, bool shiftPressed);
    void followHover(bool overPlayhead);

    EditorState& editor_;
    ProjectSource project_;
    double pixelsPerSecond_ = TimelineMetrics::initialPixelsPerSecond;
    bool draggingPlayhead_ = false;
    bool scrubbing_ = false;
    bool hoveringPlayhead_ = false;
    PushedCursors cursors_;
};
