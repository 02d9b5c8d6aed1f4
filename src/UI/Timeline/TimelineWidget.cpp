/*
 * Builds the timeline from its ruler, track headers, clip area and zoom footer, and turns their
 * signals into edits of the open project. The zoom and the pointer drags belong to content_, and
 * the other parts follow its signals. Resizes and trims run as gestures that preview in the
 * project while the pointer moves; a clip's move is made only at its end. Results go to the
 * EditorState, whose refusal text comes back as the status label. followBundle() ties all this to
 * the current project, and refresh() runs after each change of it.
 */
#include "UI/Timeline/TimelineWidget.h"

#include "App/AppState.h"
#include "App/ClipVerbs.h"
#include "Document/ProjectBundle.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Editor/EditorShortcut.h"
#include "UI/Editor/EditorState.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "Document/ClipEdits.h"
#include "UI/Timeline/ClipBar.h"
#include "Thumbnails/ClipMediaCache.h"
#include "UI/Timeline/TimelineContent.h"
#include "UI/Timeline/TimelineRuler.h"
#include "UI/Timeline/TrackHeaderColumn.h"
#include "UI/Timeline/TracksCorner.h"
#include "UI/Timeline/ZoomFooter.h"
#include "UI/Timeline/ZoomSlider.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

// A magnifier beside the zoom slider: a flat button of one zoom step.
QToolButton* magnifier(const char* name, std::string_view symbol, const char* titleKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(11, 11));
    button->setIcon(QIcon(Symbols::pixmap(symbol, 11, whiteAt(0.5), button->devicePixelRatioF())));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; border-radius: 4px; }"
                                         " QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                                         " QToolButton:pressed { background: rgba(255, 255, 255, 36); }"));
    button->setAccessibleName(localizedText(titleKey));
    button->setToolTip(localizedText(titleKey));
    return button;
}

QScrollArea* scrollArea(const QString& name, QWidget* content)
{
    auto* area = new QScrollArea;
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The scroll area takes ownership of the content. It is not told to resize it, so the content
    // keeps its own size and scrolls when that is larger than the viewport.
    area->setWidget(content);
    fillBackground(*area->viewport(), Brand::background());
    return area;
}

} // namespace

TimelineWidget::TimelineWidget(AppState& state, EditorState& editor, QWidget* parent)
    : QWidget(parent), state_(state), editor_(editor), trim_(state.session()), resizeGesture_(state.session())
{
    setObjectName(QStringLiteral("TimelineView"));
    fillBackground(*this, Brand::background());
    // Built first although it sits below the ruler: the ruler needs content_ and the clip area's
    // scroll bar, and the footer reads the zoom from content_.
    QWidget* trackBand = makeTrackBand();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeRulerBand());
    column->addWidget(trackBand, 1);
    column->addWidget(makeFooter());

    // The two zoom factors cancel out, as 1.25 times 0.8 is 1: 100 pixels per second go to 125 and
    // back to 100. The footer's buttons use the same pair, so a change here belongs there too.
    const auto zoomIn = [this] { zoomTimeline(1.25); };
    makeCommand(Command::split, "timeline.command.split", QKeySequence(Qt::CTRL | Qt::Key_K), [this] { splitClipAtPlayhead(); });
    makeCommand(Command::zoomIn, "timeline.command.zoomIn", QKeySequence(Qt::CTRL | Qt::Key_Equal), zoomIn);
    // Two commands share the one step, because many keyboards reach the plus sign only with Shift,
    // on the key that otherwise gives the equals sign.
    makeCommand(Command::zoomInShifted, "timeline.command.zoomInShifted", QKeySequence(Qt::CTRL | Qt::Key_Plus), zoomIn);
    makeCommand(Command::zoomOut, "timeline.command.zoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus),
                [this] { zoomTimeline(0.8); });

    // The ruler shows part of the playhead's handle and has to be repainted along with the
    // content.
    connect(&editor_, &EditorState::playheadTimeChanged, this, [this] {
        content_->playheadMoved();
        ruler_->update();
    });
    connect(&editor_, &EditorState::selectedClipIDChanged, content_, qOverload<>(&QWidget::update));
    // With no refusal the label is emptied and hidden, so an edit that goes through also removes
    // the message of the one before.
    connect(&editor_, &EditorState::editRefusalChanged, this, [this] {
        status_->setText(editor_.editRefusal().value_or(QString()));
        status_->setVisible(editor_.editRefusal().has_value());
    });
    // Slider, buttons and shortcuts all set the zoom on the content, and only this signal carries
    // it back. The slider therefore shows the zoom the content really has, whichever control
    // changed it.
    connect(content_, &TimelineContent::pixelsPerSecondChanged, this, [this] {
        slider_->showPixelsPerSecond(content_->pixelsPerSecond());
        ruler_->update();
        requestMedia();
    });
    connect(slider_, &ZoomSlider::pixelsPerSecondChosen, content_, &TimelineContent::setPixelsPerSecond);
    // The ruler reads the scroll bar only while painting, so without this its ticks would stay
    // behind when the clips scroll.
    connect(clipArea_->horizontalScrollBar(), &QScrollBar::valueChanged, ruler_, qOverload<>(&QWidget::update));
    // A long sound's waveform is made as its parts come on screen.
    connect(clipArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TimelineWidget::requestMedia);
    // The link runs one way. The header area has no visible bars, and a wheel over it is handed to
    // the clip area, so the clip area's bar stays the one that leads.
    connect(clipArea_->verticalScrollBar(), &QScrollBar::valueChanged, headerArea_->verticalScrollBar(), &QScrollBar::setValue);
    connect(headers_, &TrackHeaderColumn::muteClicked, this, [this](std::size_t i) { toggleTrack(i, ClipEdits::TrackFlag::muted); });
    connect(headers_, &TrackHeaderColumn::lockClicked, this, [this](std::size_t i) { toggleTrack(i, ClipEdits::TrackFlag::locked); });
    connect(headers_, &TrackHeaderColumn::visibilityClicked, this,
            [this](std::size_t i) { toggleTrack(i, ClipEdits::TrackFlag::visible); });
    connect(headers_, &TrackHeaderColumn::resizeChanged, this, &TimelineWidget::applyTrackResize);
    connect(headers_, &TrackHeaderColumn::resizeEnded, this, [this] { commitTrackResize(); });
    connect(content_, &TimelineContent::clipMoveEnded, this, &TimelineWidget::commitClipDrag);
    connect(content_, &TimelineContent::trimBegan, this, [this] { beginTrim(); });
    connect(content_, &TimelineContent::trimMoved, this, &TimelineWidget::applyTrimPreview);
    connect(content_, &TimelineContent::trimEnded, this, &TimelineWidget::commitTrim);
    connect(&state_, &AppState::currentBundleChanged, this, &TimelineWidget::followBundle);
    connect(media_, &ClipMediaCache::mediaChanged, content_, &TimelineContent::clipMediaChanged);
    // The filter on the content sees the button's release, which ends autoscrolling; the one on
    // the viewport sees when the area is laid out, which a waiting reveal needs.
    content_->installEventFilter(this);
    clipArea_->viewport()->installEventFilter(this);
    // The content has followed the pointer; then the area scrolls under it near an edge.
    connect(content_, &TimelineContent::dragMoved, this, [this](QPointF at, Qt::KeyboardModifiers modifiers) {
        // autoscrollTick() sends the content a move of its own. Following a signal raised by that
        // move would start another tick inside the running one.
        if (!autoscrolling_)
            followDragEdge(content_->mapTo(clipArea_->viewport(), at), modifiers);
    });
    // Comes last, since it uses the split action, the media cache and widgets of all three bands.
    followBundle();
}

TimelineWidget::~TimelineWidget() = default;

QWidget* TimelineWidget::makeTrackBand()
{
    // The content gets a function, not a pointer, so it asks for the project anew each time and
    // cannot hold on to one that was closed. Without a bundle the answer is null.
    content_ = new TimelineContent(editor_, [this]() -> const Project* {
        const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
        return bundle ? &bundle->project() : nullptr;
    });
    media_ = new ClipMediaCache(Brand::trackMusic(), std::chrono::milliseconds(150), this);
    content_->setMediaCache(media_);
    clipArea_ = scrollArea(QStringLiteral("TimelineClipArea"), content_);
    headers_ = new TrackHeaderColumn;
    headerArea_ = scrollArea(QStringLiteral("TimelineHeaderArea"), headers_);
    headerArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headerArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The headers move with the clip rows only: a wheel over them scrolls the clip area.
    headerArea_->viewport()->installEventFilter(this);

    auto* band = new QWidget;
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(headerArea_);
    row->addWidget(clipArea_, 1);
    return band;
}

QWidget* TimelineWidget::makeRulerBand()
{
    // The ruler keeps references to both, so the content and the clip area must exist before it
    // and stay for as long as it is used.
    ruler_ = new TimelineRuler(*content_, *clipArea_->horizontalScrollBar());
    auto* band = new QWidget;
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The corner fills the space above the headers. refresh() gives both the same width, so the
    // ruler begins exactly where the clip area does.
    corner_ = new TracksCorner;
    row->addWidget(corner_);
    row->addWidget(ruler_, 1);
    return band;
}

QWidget* TimelineWidget::makeFooter()
{
    auto* footer = new ZoomFooter;
    footer_ = footer;
    slider_ = new ZoomSlider(TimelineMetrics::minPixelsPerSecond, TimelineMetrics::maxPixelsPerSecond, footer);
    slider_->setFixedWidth(140);
    slider_->setAttribute(Qt::WA_MacMiniSize);
    // The content signals only later changes of the zoom, so the slider is given the first value
    // by hand.
    slider_->showPixelsPerSecond(content_->pixelsPerSecond());
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    // Why the last edit was refused (a locked row).
    status_ = new QLabel(footer);
    status_->setObjectName(QStringLiteral("TimelineStatus"));
    // Plain text shows a message as it is, even if it holds characters that would otherwise be
    // read as markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, Brand::warning());
    status_->setPalette(palette);
    status_->hide();
    row->addWidget(status_);
    row->addStretch(1);
    zoomOut_ = magnifier("TimelineZoomOutButton", "minus.magnifyingglass", "timeline.command.zoomOut", footer);
    zoomIn_ = magnifier("TimelineZoomInButton", "plus.magnifyingglass", "timeline.command.zoomIn", footer);
    connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomTimeline(0.8); });
    connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomTimeline(1.25); });
    row->addWidget(zoomOut_);
    row->addWidget(slider_);
    row->addWidget(zoomIn_);
    return footer;
}

QAction* TimelineWidget::makeCommand(Command command, const char* titleKey, const QKeySequence& keys, std::function<void()> run)
{
    QAction* made = addEditorShortcut(*this, titleKey, {keys}, std::move(run));
    // The command's number is its place in actions_, where action() finds it again; a command has
    // to be made here before it is asked for.
    actions_[static_cast<int>(command)] = made;
    return made;
}

QAction* TimelineWidget::action(Command command) const { return actions_[static_cast<int>(command)]; }

double TimelineWidget::pixelsPerSecond() const { return content_->pixelsPerSecond(); }

void TimelineWidget::zoomTimeline(double factor)
{
    // The new zoom is set on the content alone; the slider, the ruler and the media requests
    // follow from its signal.
    content_->setPixelsPerSecond(TimelineEdits::zoomed(content_->pixelsPerSecond(), factor));
}

void TimelineWidget::splitClipAtPlayhead()
{
    // Refused only on a locked row.
    const Result<std::optional<Uuid>, EditError> split = ClipVerbs(state_).splitAt(editor_.playheadTime());
    // There are three outcomes. An error is shown as a refusal, a new clip's id clears an older
    // message, and a success without an id means nothing was split, so the message stays as it
    // was.
    if (!split)
        editor_.noteEdit(fail(split.error()));
    else if (*split)
        editor_.noteEdit({});
}

void TimelineWidget::toggleTrack(std::size_t index, ClipEdits::TrackFlag flag)
{
    // Like every edit that goes through, it clears what an earlier refusal said (an unlock
    // answers "The track is locked").
    editor_.noteEdit(ClipVerbs(state_).toggleTrack(index, flag));
}

void TimelineWidget::applyTrackResize(std::size_t index, double translation)
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (!bundle)
        return;
    // Compared before move() is called, while resize_ still holds the row of the previous step.
    const bool newRow = resize_.trackIndex() != index;
    const std::optional<double> height = resize_.move(bundle->project(), index, translation);
    // Without a height there is nothing to change, and no undo step may be opened for it.
    if (!height)
        return;
    if (newRow)   // a drag that moves on to another row is a step of its own
        resizeGesture_.begin(std::string(localizedString("undo.resizeTrack", "Resize Track")));
    (void)resizeGesture_.update([&](Project& project) {
        // An index past the project's own tracks changes nothing.
        if (index < project.timeline.tracks.size())
            project.timeline.tracks[index].height = *height;
    });
}

void TimelineWidget::commitTrackResize()
{
    // The gesture is committed only if a resize was under way, so a release without one leaves no
    // step behind.
    if (resize_.end())
        resizeGesture_.commit();
}

void TimelineWidget::commitClipDrag(const Uuid& clipID, double dx, double dy)
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (!bundle)
        return;
    const Project& project = bundle->project();
    std::optional<ClipEdits::ClipPlacement> placement;
    // The travel is in pixels; together with the current zoom and the rows shown it gives the time
    // and the row the clip lands on. If the clip is gone, the placement stays empty.
    if (const Clip* clip = project.timeline.clip(clipID))
        placement = TimelineEdits::placementAfterDrag(project.timeline, TimelineGeometry::displayedTracks(&project), *clip, dx, dy,
                                                  content_->pixelsPerSecond());
    // Every finished move is a step, also one that lands where it began (or whose clip is
    // gone, when nothing moves); a locked row refuses it.
    editor_.noteEdit(ClipVerbs(state_).move(clipID, placement.value_or(ClipEdits::ClipPlacement{})));
}

void TimelineWidget::beginTrim()
{
    trim_.begin({});   // the live preview; the trim itself is made once it ends
    trimDelta_ = 0;
}

void TimelineWidget::applyTrimPreview(const Uuid& clipID, bool isLeft, double deltaSeconds)
{
    // Kept for commitTrim(), whose signal brings the clip and the edge but not the travel.
    trimDelta_ = deltaSeconds;
    // Each preview is worked out from the project as it was before the trim, so the travel is a
    // total and not a step: 0.2 s followed by 0.5 s shows a trim of 0.5 s, not 0.7 s.
    if (const Project* before = trim_.before())
        editor_.noteEdit(trim_.update(
            [&](Project& project) { ClipEdits::applyTrimPreview(project, *before, clipID, isLeft, deltaSeconds); }));
}

void TimelineWidget::commitTrim(const Uuid& clipID, bool isLeft)
{
    // The gesture may have ended before the button was released, for instance because another
    // project was opened. Then there is nothing left to trim.
    if (!trim_.isActive())
        return;
    // The preview goes and the trim of the whole travel is made as the one verb every door
    // uses; a ripple that would move a clip of a locked row refuses the whole trim.
    trim_.cancel();
    editor_.noteEdit(ClipVerbs(state_).trim(clipID, isLeft ? ClipEdge::start : ClipEdge::end, trimDelta_));
}

bool TimelineWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the header area from scrolling by itself as well. It moves when the
    // clip area's scroll bar reports its new value.
    if (watched == headerArea_->viewport() && event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(clipArea_->viewport(), event);
        return true;
    }
    if (watched == content_ && event->type() == QEvent::MouseButtonRelease)
        stopAutoscroll();
    // A reveal asked for too early is tried again once the viewport gets a size or is shown.
    if (watched == clipArea_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && pendingReveal_)
        (void)applyReveal();
    return QWidget::eventFilter(watched, event);
}

void TimelineWidget::followDragEdge(QPointF viewportPoint, Qt::KeyboardModifiers modifiers)
{
    // The newest pointer position replaces the last one, and the tick runs at once instead of
    // waiting for the timer.
    autoscrollPoint_ = viewportPoint;
    autoscrollModifiers_ = modifiers;
    autoscrollTick();
}

void TimelineWidget::autoscrollTick()
{
    // The handle is dropped first, whether the timer or a pointer move brought us here, so that no
    // more than one tick is ever waiting.
    autoscrollTick_.reset();
    // A tick may come after the drag has ended, so each one checks again that some drag is still
    // going on.
    const bool dragging = content_->isDraggingPlayhead() || content_->isScrubbing() || content_->draggingClipID()
                          || content_->trimmingClipID();
    if (!autoscrollPoint_ || !dragging)
        return;
    const QPointF at = *autoscrollPoint_;
    const QSize viewport = clipArea_->viewport()->size();
    // Nearer the edge, faster; past it, at full speed.
    const auto speed = [](double distanceInside) {
        // A quarter of the margin inside the edge gives three quarters of autoscrollStep. On the
        // edge the distance is 0 and the speed full; past it the distance is negative and the
        // clamp holds the speed there.
        return std::clamp((autoscrollMargin - distanceInside) / autoscrollMargin, 0.0, 1.0) * autoscrollStep;
    };
    double dx = 0;
    double dy = 0;
    if (at.x() < autoscrollMargin)
        dx = -speed(at.x());
    else if (at.x() > viewport.width() - autoscrollMargin)
        dx = speed(viewport.width() - at.x());
    if (at.y() < autoscrollMargin)
        dy = -speed(at.y());
    else if (at.y() > viewport.height() - autoscrollMargin)
        dy = speed(viewport.height() - at.y());
    QScrollBar* horizontal = clipArea_->horizontalScrollBar();
    QScrollBar* vertical = clipArea_->verticalScrollBar();
    // setValue() stops at the bar's range. Comparing the values before and after tells whether
    // anything really scrolled; if not, the chain of ticks ends until the pointer moves again.
    const QPoint before(horizontal->value(), vertical->value());
    horizontal->setValue(horizontal->value() + static_cast<int>(std::lround(dx)));
    vertical->setValue(vertical->value() + static_cast<int>(std::lround(dy)));
    if (QPoint(horizontal->value(), vertical->value()) == before)
        return;   // at the content's end, or away from the edges: nothing to follow
    // The content moved under the resting pointer: the drag goes on at the new spot.
    const QPointF local = content_->mapFrom(clipArea_->viewport(), at);
    // Built like a real move during a drag: no button caused the event, while the left one is held
    // down. The modifiers are those of the last real move.
    QMouseEvent moved(QEvent::MouseMove, local, content_->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                      autoscrollModifiers_);
    autoscrolling_ = true;
    QCoreApplication::sendEvent(content_, &moved);
    autoscrolling_ = false;
    // Each tick schedules the next one, so scrolling goes on while the pointer rests. Without a
    // clock the area scrolls only when the pointer moves.
    if (AppClock* timers = state_.environment().timers)
        autoscrollTick_ = timers->schedule(autoscrollInterval, [this] { autoscrollTick(); });
}

void TimelineWidget::stopAutoscroll()
{
    // Clearing the point as well makes a tick that still runs return before it scrolls.
    autoscrollPoint_.reset();
    autoscrollTick_.reset();
}

int TimelineWidget::heightForAllRows() const { return rowsHeight_; }

void TimelineWidget::revealClip(const Uuid& clipID)
{
    // The id is stored even if the clip can be shown at once, since the area may not be laid out
    // yet. A later call replaces a reveal that is still waiting.
    pendingReveal_ = clipID;
    (void)applyReveal();
}

bool TimelineWidget::applyReveal()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    const Clip* clip = bundle && pendingReveal_ ? bundle->project().timeline.clip(*pendingReveal_) : nullptr;
    // A clip that is not in the project, or no project at all, ends the request, or it would be
    // tried again at every resize.
    if (clip == nullptr) {
        pendingReveal_.reset();
        return false;
    }
    // The id stays stored here, unlike above, so that eventFilter() can try again.
    if (clipArea_->viewport()->width() <= 1 || !clipArea_->viewport()->isVisible())
        return false;   // once the area is laid out
    const std::vector<Timeline::Track> tracks = TimelineGeometry::displayedTracks(&bundle->project());
    const std::size_t row = TimelineGeometry::clipRow(clip->trackIndex, tracks.size());
    const double x = TimelineGeometry::xForTime(clip->timelineStart.seconds, content_->pixelsPerSecond());
    const double y = TimelineGeometry::trackY(tracks, row);
    const double height = tracks[row].height;
    // The point is the clip's start at the middle of its row, and the margin takes in the whole
    // row with 4 pixels to spare. A row at 100 with a height of 60 gives a middle of 130 and a
    // margin of 34, so 96 to 164 comes into view.
    clipArea_->ensureVisible(static_cast<int>(x), static_cast<int>(y + height / 2), 40, static_cast<int>(height / 2 + 4));
    pendingReveal_.reset();
    return true;
}

void TimelineWidget::followBundle()
{
    // Cut before the new connection is made, or changes to the former project would still call
    // refresh(). On the first call there is no connection yet and this does nothing.
    disconnect(projectChanged_);
    // A drag or trim on the project that was open ends with it (its gesture has ended).
    (void)resize_.end();
    if (const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle())
        projectChanged_ = connect(bundle.get(), &ProjectBundle::projectDidChange, this, &TimelineWidget::refresh);
    action(Command::split)->setEnabled(state_.currentBundle() != nullptr);
    // The former project's pictures go before refresh() asks for those of the new one; the other
    // way round, the fresh requests would be cleared too.
    media_->clear();
    content_->mediaChanged();
    refresh();
}

void TimelineWidget::refresh()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    // The content comes first, because the header column's height below is taken from it.
    content_->refresh();
    // The headers take their tracks before their width is read, since the labels decide how wide
    // the column is.
    headers_->setTracks(TimelineGeometry::displayedTracks(bundle ? &bundle->project() : nullptr));
    // The corner and the header column are as wide as the labels need.
    headerArea_->setFixedWidth(headers_->width());
    corner_->setFixedWidth(headers_->width());
    // Room below the last header for the clip area's scroll bar, so both scroll as far.
    headers_->setFixedHeight(content_->height() + clipArea_->horizontalScrollBar()->sizeHint().height());
    const std::vector<Timeline::Track> tracks = TimelineGeometry::displayedTracks(bundle ? &bundle->project() : nullptr);
    // The position of the row after the last one is where all rows end. It is rounded up so that a
    // part of a pixel is not cut off: 181.5 counts as 182.
    const int rows = static_cast<int>(std::ceil(TimelineGeometry::trackY(tracks, tracks.size())))
                     + static_cast<int>(TimelineMetrics::rulerHeight) + clipArea_->horizontalScrollBar()->sizeHint().height()
                     + footer_->sizeHint().height();
    // refresh() runs at every project change, and most leave the rows alone, so the signal is sent
    // only for a new height.
    if (rows != rowsHeight_) {
        rowsHeight_ = rows;
        emit rowsHeightChanged();
    }
    ruler_->update();
    requestMedia();
}

void TimelineWidget::revealTime(double seconds)
{
    constexpr int margin = 40;
    QScrollBar* horizontal = clipArea_->horizontalScrollBar();
    const int width = clipArea_->viewport()->width();
    const int x = static_cast<int>(std::lround(TimelineGeometry::xForTime(seconds, content_->pixelsPerSecond())));
    // A time already inside the margins leaves the view alone. In a viewport 800 wide scrolled to
    // 0, x 900 lies past 760, so the bar goes to 140 and the time appears at 760, 40 pixels from
    // the right edge.
    if (x < horizontal->value() + margin)
        horizontal->setValue(x - margin);
    else if (x > horizontal->value() + width - margin)
        horizontal->setValue(x - width + margin);
}

void TimelineWidget::requestMedia()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (!bundle)
        return;
    // What the clip area shows; before it is laid out, as much as the screen could.
    const double left = clipArea_->horizontalScrollBar()->value();
    const int viewport = clipArea_->viewport()->width();
    const double right = left + (viewport > 1 || screen() == nullptr ? viewport : screen()->size().width());
    // One width per source, so its clips ask for the same pictures and share one run; and
    // the part of each source on screen, which is made first.
    const std::vector<Clip>& clips = bundle->project().timeline.clips;
    std::map<std::string, double> widths;
    std::map<std::string, ClipMediaCache::SourceRange> shown;
    for (const Clip& clip : clips) {
        const std::string source = ClipMediaCache::sourceKey(bundle->folder(), clip);
        const double barWidth = clipBarLayout(clip, content_->pixelsPerSecond(), 0, false, false).width;
        // A source met for the first time starts at 0, so the largest width among its clips wins.
        double& widest = widths[source];
        widest = std::max(widest, ClipMediaCache::sourceWidth(clip, barWidth));
        // The entry is made before clips off screen are skipped below, so each source has one,
        // even if it stays empty. The at() calls in the second loop rely on this.
        ClipMediaCache::SourceRange& onScreen = shown[source];
        const double barLeft = TimelineGeometry::xForTime(clip.timelineStart.seconds, content_->pixelsPerSecond());
        const double from = std::max(left, barLeft);
        const double to = std::min(right, barLeft + barWidth);
        // Skips a clip that is off screen and one whose bar has no width, which would otherwise be
        // divided by below.
        if (!(to > from) || !(barWidth > 0))
            continue;
        // The bar draws its source range evenly across its width.
        const double in = clip.sourceIn.seconds;
        const double length = clip.sourceOut.seconds - in;
        // A clip of source seconds 10 to 20 drawn 200 wide at x 100, in a view that starts at 150,
        // shows from 50 pixels into its bar to its end. That is 12.5 s to 20 s of the source.
        const ClipMediaCache::SourceRange part{in + (from - barLeft) / barWidth * length, in + (to - barLeft) / barWidth * length};
        // The first visible part replaces the empty range, and later ones widen it to one range
        // that includes any gap: 2 to 4 and 8 to 9 become 2 to 9.
        if (!(onScreen.to > onScreen.from))
            onScreen = part;
        else
            onScreen = {std::min(onScreen.from, part.from), std::max(onScreen.to, part.to)};
    }
    std::vector<Uuid> shownClips;
    // A second pass is needed, because a source's width and range are final only when all of its
    // clips have been seen.
    for (const Clip& clip : clips) {
        const std::string source = ClipMediaCache::sourceKey(bundle->folder(), clip);
        media_->request(bundle->folder(), clip, widths.at(source), shown.at(source));
        shownClips.push_back(clip.id);
    }
    // Despite its name the list holds all clips of the project, also those off screen, so
    // scrolling a clip away does not take it off the list; deleting it does.
    media_->keepOnly(shownClips);
}
