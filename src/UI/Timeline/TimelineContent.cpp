/*
 * Turns mouse input into playhead, selection, move and trim changes, paints the result and
 * describes the painted elements to screen readers. Painting, hit testing and accessibility work
 * from a scene() built at the moment of asking, out of the project, the editor state and the
 * gesture fields. A left press records which gesture may follow, mouse moves feed it, and the
 * release ends it and settles the hover cursor. The playhead and selection go straight to the
 * editor state, while moves and trims leave as signals.
 */
#include "UI/Timeline/TimelineContent.h"

#include "UI/Editor/EditorState.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Timeline/ClipBar.h"
#include "UI/Timeline/TimelineEdits.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>
#include <utility>

TimelineContent::TimelineContent(EditorState& editor, ProjectSource project, QWidget* parent)
    : QWidget(parent), editor_(editor), project_(std::move(project))
{
    setObjectName(QStringLiteral("TimelineContent"));
    // Without tracking, move events arrive only while a button is held, and the hover cursor could
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    installAccessibility();
    // Calls the project source at once, so it must already be callable when passed in.
    refresh();
}

void TimelineContent::setPixelsPerSecond(double pixelsPerSecond)
{
    if (pixelsPerSecond == pixelsPerSecond_)
        return;
    pixelsPerSecond_ = pixelsPerSecond;
    // Resizes before the signal goes out, so listeners already find the content at its new width.
    refresh();
    emit pixelsPerSecondChanged();
}

TimelineScene TimelineContent::scene() const
{
    TimelineScene made = TimelineScene::make(project_(), pixelsPerSecond_, editor_.playheadTime(), editor_.selectedClipID());
    // Lays the gesture under way over the project's data: the project itself is unchanged while a
    // bar is being dragged or trimmed.
    made.draggingClipID = draggingClipID_;
    made.dragOffset = dragOffset_;
    made.trimmingClipID = trimmingClipID_;
    made.trimmingLeftEdge = trimmingLeftEdge_;
    made.trimOffsetX = trimOffsetX_;
    made.media = media_;
    return made;
}

void TimelineContent::refresh()
{
    const TimelineScene now = scene();
    // Rounds up so a fractional last pixel is not cut off: a width of 1200.25 gives 1201.
    setFixedSize(static_cast<int>(std::ceil(now.width())), static_cast<int>(std::ceil(now.height())));
    shownPlayheadX_ = now.playheadX();
    update();
}

void TimelineContent::playheadMoved()
{
    // Wide enough for the line's glow and the handle's hexagon.
    const auto strip = [this](double x) { return QRectF(x - 9, 0, 18, height()).toAlignedRect(); };
    // Repaints the old place to erase the line there, before the stored x is overwritten. At 2
    // seconds and 50 pixels per second x is 100, and the strip runs from 91 to 109.
    update(strip(shownPlayheadX_));
    shownPlayheadX_ = editor_.playheadTime() * pixelsPerSecond_;
    update(strip(shownPlayheadX_));
}

void TimelineContent::mediaChanged()
{
    paintCache_.clear();
    update();
}

void TimelineContent::clipMediaChanged(const Uuid& clipID)
{
    paintCache_.clipMediaChanged(clipID);
    update();
}

void TimelineContent::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The event's rectangle bounds all areas asked for, so after a playhead jump it spans both
    // strips and what lies between.
    paintCache_.paint(painter, scene(), event->rect(), visibleRegion().boundingRect());
}

void TimelineContent::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const TimelineGeometry::TimelineHit hit = scene().hitTest(at);
    switch (hit.kind) {
    // Counts the press itself as the first drag step, so the playhead moves under the pointer even
    // if no move event follows.
    case TimelineGeometry::TimelineHit::Kind::playhead: dragPlayhead(at.x(), shift); break;
    case TimelineGeometry::TimelineHit::Kind::keyframeMarker: break;
    // Only remembers the press. Whether it is a click, a move or a trim is decided by later
    // travel, and selection waits until then too.
    case TimelineGeometry::TimelineHit::Kind::clip: clipPress_ = ClipPress{*hit.clipID, hit.part, at}; break;
    case TimelineGeometry::TimelineHit::Kind::surface:
        scrubbing_ = true;
        scrub(at.x(), shift);
        break;
    }
    event->accept();
}

void TimelineContent::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (draggingPlayhead_)
        dragPlayhead(at.x(), shift);
    else if (scrubbing_)
        scrub(at.x(), shift);
    else if (clipPress_)
        followClipPress(at);
    else
        followHover(overResizable(at));
    // A clip press still below its threshold is not reported, since neither clip ID is set yet.
    if (draggingPlayhead_ || scrubbing_ || draggingClipID_ || trimmingClipID_)
        emit dragMoved(at, event->modifiers());
    event->accept();
}

void TimelineContent::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a left-button gesture running.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    scrubbing_ = false;
    endPlayheadDrag();
    // Listeners to the end signals run before the hover check below, which therefore tests the
    // scene as they left it.
    endClipPress();
    // What lies under the pointer now decides the hover, which a gesture leaves as it was.
    followHover(rect().contains(event->position().toPoint()) && overResizable(event->position()));
    event->accept();
}

void TimelineContent::leaveEvent(QEvent* event)
{
    // A drag may carry the pointer outside the widget; the hover cursor then stays until the
    // release decides it again.
    if (!draggingPlayhead_ && !clipPress_)
        followHover(false);
    QWidget::leaveEvent(event);
}

void TimelineContent::dragPlayhead(double contentX, bool shiftPressed)
{
    // Runs on every report of the drag, but pushes the cursor on the first only, to match the
    // single pop in endPlayheadDrag().
    if (!draggingPlayhead_) {
        draggingPlayhead_ = true;
        cursors_.push(Qt::SizeHorCursor);
    }
    scrub(contentX, shiftPressed);
}

void TimelineContent::endPlayheadDrag()
{
    // Every left release comes through here; without this check, one that ends no playhead drag
    // would pop the hover cursor instead.
    if (!draggingPlayhead_)
        return;
    draggingPlayhead_ = false;
    cursors_.pop();
}

void TimelineContent::scrub(double contentX, bool shiftPressed)
{
    const Project* project = project_();
    editor_.setPlayheadTime(
        TimelineEdits::scrubTime(project != nullptr ? &project->timeline : nullptr, contentX, pixelsPerSecond_, shiftPressed));
}

bool TimelineContent::overResizable(QPointF at) const
{
    const TimelineGeometry::TimelineHit hit = scene().hitTest(at);
    return hit.kind == TimelineGeometry::TimelineHit::Kind::playhead
           || (hit.kind == TimelineGeometry::TimelineHit::Kind::clip && hit.part != TimelineGeometry::TimelineHit::ClipPart::body);
}

void TimelineContent::followHover(bool overResizable)
{
    // Acts on changes only, so many moves over one handle push a single cursor and leaving it pops
    // that one.
    if (overResizable == hoveringResizable_)
        return;
    hoveringResizable_ = overResizable;
    if (overResizable)
        cursors_.push(Qt::SizeHorCursor);
    else
        cursors_.pop();
}

void TimelineContent::followClipPress(QPointF at)
{
    // Measured from the press point, not from the previous event, so the offset is the whole
    // travel so far. Needs clipPress_ to be set.
    const QPointF travel = at - clipPress_->at;
    const double distance = std::hypot(travel.x(), travel.y());
    const Uuid id = clipPress_->clipID;
    if (clipPress_->part == TimelineGeometry::TimelineHit::ClipPart::body) {
        // The threshold holds only until the move starts; coming back closer than 4 pixels
        // afterwards does not cancel it. Travel of (3, 2) is about 3.6 and still a click, (3, 3)
        // is about 4.2 and starts the move.
        if (!draggingClipID_ && distance < 4)
            return;
        if (draggingClipID_ != id) {
            draggingClipID_ = id;
            editor_.setSelectedClipID(id);
        }
        dragOffset_ = travel;
        update();
        return;
    }
    // The body was handled above, so any part other than the start handle counts as the right
    // edge.
    const bool isLeft = clipPress_->part == TimelineGeometry::TimelineHit::ClipPart::startHandle;
    // Vertical travel counts here although only x trims: (0, 2) begins a trim with an offset of
    // zero.
    if (!trimmingClipID_ && distance < 2)
        return;
    // True on the first step only, so trimBegan is emitted once and ahead of the first trimMoved.
    if (trimmingClipID_ != id) {
        trimmingClipID_ = id;
        trimmingLeftEdge_ = isLeft;
        editor_.setSelectedClipID(id);
        emit trimBegan(id, isLeft);
    }
    trimOffsetX_ = travel.x();
    // Painting uses the offset in pixels, listeners get seconds: 30 pixels at 60 pixels per second
    // is 0.5. The value is the total since the press, not a step to add up.
    emit trimMoved(id, isLeft, travel.x() / pixelsPerSecond_);
    update();
}

void TimelineContent::endClipPress()
{
    if (!clipPress_)
        return;
    // Takes the press out before any signal is emitted, so a listener that leads back here finds
    // nothing to end twice.
    const ClipPress press = *std::exchange(clipPress_, std::nullopt);
    if (draggingClipID_) {
        // Clears the offset and the ID before reporting, so a repaint caused by the listener shows
        // no leftover displacement. The reported travel is that of the last move event; the
        // release position is not used.
        const QPointF travel = std::exchange(dragOffset_, QPointF());
        draggingClipID_.reset();
        emit clipMoveEnded(press.clipID, travel.x(), travel.y());
    } else if (trimmingClipID_) {
        trimmingClipID_.reset();
        trimOffsetX_ = 0;
        // Carries no distance; the last trimMoved gave it. The edge flag keeps its value until the
        // next trim begins.
        emit trimEnded(press.clipID, trimmingLeftEdge_);
    } else {
        // A click: no move, no trim.
        editor_.setSelectedClipID(press.clipID);
    }
    update();
}

namespace {

// One painted element of the content for screen readers: the playhead (index 0), a
// keyframe marker (the next indexes) or a clip bar (the rest, in clip order). It reads the
// content afresh on every question, and is no longer valid once its element is gone.
class TimelineElementAccessible final : public QAccessibleInterface {
public:
    TimelineElementAccessible(TimelineContent* content, int index) : content_(content), index_(index) {}

    bool isValid() const override { return content_ && element().has_value(); }
    // A painted element has no QObject of its own, which is why parent() and window() are answered
    // through the content widget.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return content_ ? content_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(content_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override
    {
        const std::optional<Element> shown = element();
        if (!shown)
            return QAccessible::NoRole;
        return shown->kind == Element::Kind::playhead ? QAccessible::Indicator
               : shown->kind == Element::Kind::marker ? QAccessible::Graphic
                                                      : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const std::optional<Element> shown = element();
        if (shown && shown->kind == Element::Kind::clip) {
            state.selectable = true;
            // Compares with the editor's selection at the time of the question, so nothing needs
            // updating here when it changes.
            state.selected = content_->scene().selectedClipID == shown->clip->id;
        }
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        const std::optional<Element> shown = element();
        if (!shown)
            return {};
        switch (shown->kind) {
        case Element::Kind::playhead:
            if (t == QAccessible::Name)
                return localizedText("timeline.content.playhead");
            if (t == QAccessible::Value)
                return TimelineGeometry::formatSeconds(content_->scene().playheadTime);
            if (t == QAccessible::Description)
                return localizedText("timeline.content.dragScrubPlayhead");
            return {};
        case Element::Kind::marker: return t == QAccessible::Name ? keyframeMarkerDescription(*shown->marker) : QString();
        case Element::Kind::clip:
            if (t == QAccessible::Name)
                return clipBarAccessibleText(*shown->clip);
            if (t == QAccessible::Description)
                return localizedText("timeline.clipBar.hint");
            return {};
        }
        return {};
    }

    QRect rect() const override
    {
        const std::optional<Element> shown = element();
        if (!shown)
            return {};
        // Element areas are in content coordinates, while screen readers expect screen
        // coordinates.
        return QRect(content_->mapToGlobal(shown->area.topLeft().toPoint()), shown->area.size().toSize());
    }

private:
    // The marker is set only for Kind::marker and the clip only for Kind::clip. Both are copies,
    // so they outlive the scene they were read from.
    struct Element {
        enum class Kind { playhead, marker, clip };
        Kind kind;
        QRectF area;
        std::optional<TimelineGeometry::KeyframeMarker> marker;
        std::optional<Clip> clip;
    };

    // Finds what index_ stands for right now. With 2 markers and 3 clips, 0 is the playhead, 1 and
    // 2 are markers and 3 to 5 clips: index 4 gives markerIndex 3, then clipIndex 1, the second
    // clip. Index 6 gives nothing. Indexes are positions, so adding a marker makes the later ones
    // stand for other elements.
    std::optional<Element> element() const
    {
        if (!content_)
            return std::nullopt;
        const TimelineScene scene = content_->scene();
        if (index_ == 0)
            return Element{Element::Kind::playhead, TimelineGeometry::playheadGrabStrip(scene.playheadX(), scene.height()), {}, {}};
        const std::vector<TimelineGeometry::KeyframeMarker> markers = scene.markers();
        // Cannot wrap below zero, because index 0 has returned already.
        const auto markerIndex = static_cast<std::size_t>(index_ - 1);
        if (markerIndex < markers.size())
            return Element{Element::Kind::marker, TimelineGeometry::keyframeMarkerRect(markers[markerIndex]), markers[markerIndex], {}};
        const std::size_t clipIndex = markerIndex - markers.size();
        const std::span<const Clip> clips = scene.clips();
        if (clipIndex < clips.size()) {
            const Clip& clip = clips[clipIndex];
            return Element{Element::Kind::clip, TimelineGeometry::clipBarRect(clip, scene.tracks, scene.pixelsPerSecond), {}, clip};
        }
        return std::nullopt;
    }

    QPointer<TimelineContent> content_;
    int index_;
};

// Presents the content as a pane whose children are the painted elements, created as they are
// asked for.
class TimelineContentAccessible final : public QAccessibleWidget {
public:
    explicit TimelineContentAccessible(TimelineContent* content) : QAccessibleWidget(content, QAccessible::Pane) {}
    ~TimelineContentAccessible() override
    {
        // The elements belong to no QObject whose end would remove them from Qt's registry, so
        // they are deleted here by ID.
        for (const QAccessible::Id id : elements_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const TimelineScene scene = static_cast<TimelineContent*>(widget())->scene();
        // The 1 is the playhead, present even without markers or clips. This count can drop below
        // elements_.size() when clips go away; the surplus elements stay registered but report
        // themselves invalid.
        return 1 + static_cast<int>(scene.markers().size() + scene.clips().size());
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Made once per index and kept: a reader may hold on to what it was given.
        while (static_cast<int>(elements_.size()) <= index) {
            // Fills every gap up to the index, so an element's position in elements_ equals its
            // own index: asking first for child 3 makes 0 to 3.
            auto* element = new TimelineElementAccessible(static_cast<TimelineContent*>(widget()), static_cast<int>(elements_.size()));
            elements_.push_back(QAccessible::registerAccessibleInterface(element));
        }
        return QAccessible::accessibleInterface(elements_[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Looks only among elements already made, as no other child interface has been given out.
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            if (QAccessible::accessibleInterface(elements_[i]) == child)
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    // Mutable because child() is const but adds elements on demand.
    mutable std::vector<QAccessible::Id> elements_;
};

// Returns nullptr for other classes, which lets Qt go on to its other factories.
QAccessibleInterface* accessibleTimelineContent(const QString&, QObject* object)
{
    if (auto* content = qobject_cast<TimelineContent*>(object))
        return new TimelineContentAccessible(content);
    return nullptr;
}

} // namespace

void TimelineContent::installAccessibility()
{
    // A local static is initialized once per process, so later content widgets do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleTimelineContent);
        return true;
    }();
    (void)installed;
}
