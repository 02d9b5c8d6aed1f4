#pragma once

#include "App/ProjectSession.h"
#include "UI/Timeline/TimelineEdits.h"

#include "Support/AppClock.h"

#include <QMetaObject>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class AppState;
class ClipMediaCache;
class EditorState;
class QAction;
class QLabel;
class QScrollArea;
class QToolButton;
class TimelineContent;
class TimelineRuler;
class TrackHeaderColumn;
class ZoomSlider;

// The editor's multi-track timeline: the ruler band (the "Tracks" corner and the seconds
// ruler), the track band (the header column beside the scrolling clip area) and the zoom
// footer. The ruler follows the clip area's horizontal scroll and the header column its
// vertical scroll. It reads the open project of the root state afresh on every change and
// edits it only through the project session, every change one named undo step (a trim or
// a row resize one gesture). Zoom is view state: 80 pixels per second at first,
// never saved.
//
// Its commands, whatever in the window has focus while the timeline is shown (a text field
// keeps its keys): Ctrl+K splits the clip under the playhead (only with a project open),
// Ctrl+= and Ctrl++ zoom in, Ctrl+- zooms out; the magnifiers beside the zoom slider are
// buttons of one zoom step each. An edit that a locked row refuses is said in the
// status line at the footer's left (EditorState::editRefusal). A press on the ruler puts
// the playhead there, and a drag from it scrubs. While the playhead, a scrub, a clip or a
// trim is dragged within `autoscrollMargin` of the clip area's edge, the area scrolls that
// way (on the root state's timers while the pointer rests) and the drag follows.
class TimelineWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double autoscrollMargin = 24;
    static constexpr double autoscrollStep = 24;   // pixels a tick at the very edge
    static constexpr std::chrono::milliseconds autoscrollInterval{30};

    TimelineWidget(AppState& state, EditorState& editor, QWidget* parent = nullptr);
    ~TimelineWidget() override;

    // The height that shows the ruler, every row without scrolling, the clip area's
    // scroll bar and the zoom footer.
    int heightForAllRows() const;
    // Scrolls the clip area so that the clip's start and row are in view; a clip shown
    // before the area has its size is revealed once it has.
    void revealClip(const Uuid& clipID);
    // Scrolls the clip area sideways, as little as it takes, so that this timeline time is
    // in view.
    void revealTime(double seconds);

    double pixelsPerSecond() const;
    void zoomTimeline(double factor);
    void splitClipAtPlayhead();

    // Row i of the rows shown: toggles a flag of the project's row i (ClipVerbs::toggleTrack);
    // nothing for a row the project does not have.
    void toggleTrack(std::size_t index, ClipEdits::TrackFlag flag);
    // A resize drag of row i moved `translation` pixels since its press; its end records
    // one "Resize Track" step when the project changed.
    void applyTrackResize(std::size_t index, double translation);
    void commitTrackResize();

    // A clip dragged (dx, dy) pixels: one "Move Clip" step, snapped to other clips' edges.
    void commitClipDrag(const Uuid& clipID, double dx, double dy);
    // A trim follows the pointer in the project itself; when it ends, the trim of its whole
    // travel is made through ClipVerbs::trim (one "Trim Clip Start" or "Trim Clip End" step,
    // rippling as the user's ripple switch says).
    void beginTrim();
    void applyTrimPreview(const Uuid& clipID, bool isLeft, double deltaSeconds);
    void commitTrim(const Uuid& clipID, bool isLeft);

    enum class Command { split, zoomIn, zoomInShifted, zoomOut };
    QAction* action(Command command) const;

    TimelineContent* content() const { return content_; }
    TimelineRuler* ruler() const { return ruler_; }
    TrackHeaderColumn* headerColumn() const { return headers_; }
    QScrollArea* clipArea() const { return clipArea_; }
    QScrollArea* headerArea() const { return headerArea_; }
    ZoomSlider* zoomSlider() const { return slider_; }
    // The status line: why the last edit was refused.
    QLabel* statusLine() const { return status_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    ClipMediaCache* mediaCache() const { return media_; }

signals:
    // The rows changed how much height they need (heightForAllRows).
    void rowsHeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followBundle();
    void refresh();
    // Asks for every clip bar's filmstrip and waveform at its width now.
    void requestMedia();
    QWidget* makeRulerBand();
    QWidget* makeTrackBand();
    QWidget* makeFooter();
    // A drag's pointer at `viewportPoint`: scrolls towards an edge it is near and moves the
    // drag with the content; ticks on while the pointer rests there.
    void followDragEdge(QPointF viewportPoint, Qt::KeyboardModifiers modifiers);
    void autoscrollTick();
    void stopAutoscroll();
    bool applyReveal();
    QAction* makeCommand(Command command, const char* titleKey, const QKeySequence& keys, std::function<void()> run);

    AppState& state_;
    EditorState& editor_;
    TimelineEdits::TrackResize resize_;
    ProjectGesture trim_;
    double trimDelta_ = 0;   // the running trim's travel, in timeline seconds
    ProjectGesture resizeGesture_;
    TimelineContent* content_ = nullptr;
    QScrollArea* clipArea_ = nullptr;
    QScrollArea* headerArea_ = nullptr;
    TrackHeaderColumn* headers_ = nullptr;
    TimelineRuler* ruler_ = nullptr;
    QWidget* corner_ = nullptr;
    ZoomSlider* slider_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QAction* actions_[4] = {};
    QMetaObject::Connection projectChanged_;
    ClipMediaCache* media_ = nullptr;
    QWidget* footer_ = nullptr;
    int rowsHeight_ = 0;
    std::optional<Uuid> pendingReveal_;
    std::optional<QPointF> autoscrollPoint_;   // the drag's pointer in the clip area's viewport
    Qt::KeyboardModifiers autoscrollModifiers_;
    bool autoscrolling_ = false;
    std::unique_ptr<AppClock::Scheduled> autoscrollTick_;
};
