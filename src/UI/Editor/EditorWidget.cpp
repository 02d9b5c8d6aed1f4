/*
 * Builds the editor screen and links its parts through two shared objects: the root AppState,
 * which gives the open project, and the EditorState, which holds the selection, the playhead, the
 * play state and the sheet flags. Toolbar, window requests and panes change a value there, and its
 * change signals then drive the overlays, the sheets, the inspector and the shortcuts. Clips are
 * looked up again by id for each action, so no clip pointer outlives a call. The constructor has
 * to make the body before it marks the tutorial anchors or calls followBundle, as both use the
 * panes made there.
 */
#include "UI/Editor/EditorWidget.h"

#include "App/AppState.h"
#include "App/ClipAnalyses.h"
#include "App/ClipVerbs.h"
#include "Document/ProjectBundle.h"
#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Editor/EditorCards.h"
#include "UI/Editor/EditorShortcut.h"
#include "UI/Editor/EditorToolbar.h"
#include "UI/Editor/MediaDrop.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "UI/Preview/PreviewCanvas.h"
#include "UI/Preview/PreviewWidget.h"
#include "UI/Shell/Screens.h"
#include "UI/Controls/RoundedPanel.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Sheets/SheetPresentation.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Timeline/TimelineWidget.h"
#include "UI/Tutorial/TutorialAnchors.h"
#include "UI/Tutorial/TutorialOverlay.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The editor's dividers: one logical pixel of white at 0.06.
QWidget* divider(Qt::Orientation orientation)
{
    // Made without a parent; the layout it is added to hands it to the widget that layout belongs
    // to.
    QFrame* line = hairlineDivider(nullptr, 0.06, orientation);
    line->setObjectName(QStringLiteral("EditorDivider"));
    return line;
}

// The local files a drag carries, in its order; other URLs are no files to import.
QList<QUrl> droppedFiles(const QMimeData* data)
{
    QList<QUrl> files;
    // Missing data gives the same empty list as a drag without files, so the callers need one test
    // for both.
    if (data != nullptr) {
        for (const QUrl& url : data->urls()) {
            // A drag of one local video and one web address yields a list of one.
            if (url.isLocalFile())
                files.append(url);
        }
    }
    return files;
}

// Returns a pointer into the project's own clip list, so it must not be kept across an edit; null
// when no clip has the id.
const Clip* findClip(const Project& project, const Uuid& id)
{
    const auto& clips = project.timeline.clips;
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& clip) { return clip.id == id; });
    return found == clips.end() ? nullptr : &*found;
}

} // namespace

// Members are initialised in the order the class declares them: editorState_ and clock_ come
// before the toolbar that takes them, toolbar_ before toolbarRow_, and workArea_ before the two
// overlays that take it as their parent.
EditorWidget::EditorWidget(AppState& state, ViewRequests& requests, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , requests_(requests)
    , clock_(*state.environment().timers)
    , toolbar_(new EditorToolbar(state, editorState_, clock_, [this] { runAutoZoom(); }))
    , toolbarRow_(toolbar_)
    , workArea_(new QWidget)
    , content_(new QStackedLayout)
    , emptyState_(new EditorEmptyState(state))
    , dropOverlay_(new EditorOverlay(QStringLiteral("EditorDropOverlay"), 0.55, workArea_))
    , importingOverlay_(new EditorOverlay(QStringLiteral("EditorImportingOverlay"), 0.45, workArea_))
{
    setObjectName(QStringLiteral("EditorView"));
    setFocusPolicy(Qt::StrongFocus);

    workArea_->setObjectName(QStringLiteral("EditorWorkArea"));
    workArea_->setLayout(content_);
    workArea_->setAcceptDrops(true);
    // The work area is a plain QWidget, so its drag and drop events are handled in this object's
    // eventFilter; without setAcceptDrops above, Qt would not send them.
    workArea_->installEventFilter(this);
    // Also fills preview_, timeline_ and inspector_, which are null until this call.
    body_ = makeBody();
    content_->addWidget(body_);
    content_->addWidget(emptyState_);
    // The members are typed as plain widgets; the casts hold because the initialisers made both as
    // EditorOverlay.
    static_cast<EditorOverlay*>(dropOverlay_)->layout().addWidget(new EditorDropCard);
    static_cast<EditorOverlay*>(importingOverlay_)->layout().addWidget(new EditorImportingCard);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbarRow_);
    column->addWidget(divider(Qt::Horizontal));
    column->addWidget(workArea_, 1);

    // A desktop keyboard has both delete keys; either removes the clip.
    actions_[0] = makeCommand("editor.command.deleteClip", {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)},
                              &EditorWidget::deleteSelectedClip);
    actions_[1] = makeCommand("editor.command.deleteClipCtrl", {QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
                              &EditorWidget::deleteSelectedClip);
    actions_[2] = makeCommand("editor.command.setInPoint", {QKeySequence(Qt::Key_I)}, &EditorWidget::setInPointAtPlayhead);
    actions_[3] = makeCommand("editor.command.setOutPoint", {QKeySequence(Qt::Key_O)}, &EditorWidget::setOutPointAtPlayhead);

    // The selection drives two things apart from each other: whether the shortcuts are enabled,
    // and which clip the inspector shows.
    connect(&editorState_, &EditorState::selectedClipIDChanged, this, &EditorWidget::refreshCommands);
    connect(&editorState_, &EditorState::selectedClipIDChanged, this,
            [this] { inspector_->setSelectedClipID(editorState_.selectedClipID()); });
    connect(&editorState_, &EditorState::isDropTargetedChanged, this,
            [this] { dropOverlay_->setVisible(editorState_.isDropTargeted()); });
    connect(&state_, &AppState::isImportingChanged, this, [this] { importingOverlay_->setVisible(state_.isImporting()); });
    connect(&state_, &AppState::currentBundleChanged, this, &EditorWidget::followBundle);
    // While the editor is hidden the take's id is left set, so that the first showEvent can still
    // find it.
    connect(&state_.recording(), &RecordingSession::newTakeClipIDChanged, this, [this] {
        if (isVisible())
            showNewTake();
    });
    // The window's doors import a sound at this editor's playhead.
    requests_.lendPlayhead(*this, [this] { return editorState_.playheadTime(); });
    // The request just raises the flag; the sheet opens from the flag's change signal, so a
    // request from the window and one from the editor take the same path.
    connect(&requests_, &ViewRequests::exportSheetRequested, this, [this] { editorState_.setShowingExportSheet(true); });
    connect(&requests_, &ViewRequests::autoZoomRetryRequested, this, &EditorWidget::runAutoZoom);
    connect(&editorState_, &EditorState::showingExportSheetChanged, this, &EditorWidget::presentExportSheet);
    connect(&editorState_, &EditorState::showingSilenceSheetChanged, this, &EditorWidget::presentSilenceSheet);
    connect(&editorState_, &EditorState::showingAIChatChanged, this, &EditorWidget::presentChatSheet);

    tutorialAnchors_ = new TutorialAnchors(*this, this);
    tutorialAnchors_->mark(TutorialStep::importMedia, toolbar_->importMenu());
    tutorialAnchors_->mark(TutorialStep::timelineClip, timeline_);
    tutorialAnchors_->mark(TutorialStep::inspectorTabs, inspector_);
    tutorialAnchors_->mark(TutorialStep::autoZoom, toolbar_->autoZoomButton());
    tutorialAnchors_->mark(TutorialStep::exportButton, toolbar_->exportButton());

    // The signals connected above report changes alone, so the state that already holds at
    // construction is applied by hand here.
    importingOverlay_->setVisible(state_.isImporting());
    followBundle();
    refreshCommands();
}

EditorWidget::~EditorWidget()
{
    // The lent function captures this editor and reads editorState_, so it is taken back here,
    // before the members are destroyed.
    requests_.returnPlayhead(*this);
}

QWidget* EditorWidget::makeBody()
{
    // The body has no parent yet; adding it to content_ gives it to the work area.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("EditorBody"));
    preview_ = new PreviewWidget(editorState_, PreviewWidget::Options{.playLead = kPreviewPlayLead});
    // The picture holds no control: the export queue panel goes there rather than over one.
    static_cast<PreviewWidget*>(preview_)->canvas()->setProperty(panelMayCoverProperty, true);
    timeline_ = new TimelineWidget(state_, editorState_);
    // Starts at the least height; fitTimeline sets the real one when the rows change or the editor
    // is resized.
    timeline_->setFixedHeight(timelineHeight);
    connect(static_cast<TimelineWidget*>(timeline_), &TimelineWidget::rowsHeightChanged, this, &EditorWidget::fitTimeline);
    // Home and End, keys and buttons, bring the playhead's new place into the timeline's view.
    auto* preview = static_cast<PreviewWidget*>(preview_);
    // Qt runs slots in the order they were connected, so handlers the preview connected in its own
    // constructor have run before this reads the playhead.
    const auto revealPlayhead = [this] { static_cast<TimelineWidget*>(timeline_)->revealTime(editorState_.playheadTime()); };
    for (const PreviewWidget::Shortcut jump : {PreviewWidget::Shortcut::jumpToStart, PreviewWidget::Shortcut::jumpToEnd})
        connect(preview->shortcut(jump), &QAction::triggered, this, revealPlayhead);
    for (QToolButton* jump : {preview->skipToStartButton(), preview->skipToEndButton()})
        connect(jump, &QToolButton::clicked, this, revealPlayhead);
    inspector_ = new InspectorView(state_, requests_);
    inspector_->setFixedWidth(inspectorWidth);
    // The inspector is not given the EditorState; it reads the playhead, moves it and plays a span
    // through these three functions, in seconds on the editor's side.
    inspector_->setPlayhead({[this] { return editorState_.playheadTime(); },
                             [this](ProjectTime time) { editorState_.setPlayheadTime(time.seconds); },
                             [this](ProjectTime from, ProjectTime until) { playSpan(from.seconds, until.seconds); }});
    fillBackground(*inspector_, Brand::surface());
    // Refusals from the inspector end up in the same EditorState that noteEdit tells about the
    // shortcuts' edits.
    connect(inspector_, &InspectorView::editRefused, &editorState_,
            [this](const QString& refusal) { editorState_.setEditRefusal(refusal); });

    auto* previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(0);
    // The stretch of 1 gives the preview the height that the fixed-height timeline leaves;
    // likewise the column below takes the width beside the fixed-width inspector.
    previewColumn->addWidget(preview_, 1);
    previewColumn->addWidget(divider(Qt::Horizontal));
    previewColumn->addWidget(timeline_);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(previewColumn, 1);
    row->addWidget(divider(Qt::Vertical));
    row->addWidget(inspector_);
    return body;
}

// Takes a member function so that all four commands are declared alike; the returned action is
// kept so refreshCommands can switch it on and off.
QAction* EditorWidget::makeCommand(const char* titleKey, const QList<QKeySequence>& keys, void (EditorWidget::*run)())
{
    return addEditorShortcut(*this, titleKey, keys, [this, run] { (this->*run)(); });
}

// The enum value is the index, so the enum's order has to match the order in which the constructor
// fills actions_: deleteClipAlternate is 1 and gives the Ctrl+Backspace action.
QAction* EditorWidget::action(Command command) const { return actions_[static_cast<int>(command)]; }

void EditorWidget::refreshCommands()
{
    // Asks just whether an id is selected, not whether a clip still has it; the commands that need
    // the clip look it up themselves.
    const bool selected = editorState_.selectedClipID().has_value();
    for (QAction* command : actions_)
        command->setEnabled(selected);
}

bool EditorWidget::showsBody() const { return content_->currentWidget() == body_; }

void EditorWidget::followBundle()
{
    // Drops the link to the former project first, or its later changes would still switch this
    // editor's content. On the first call the connection is empty and this does nothing.
    disconnect(projectChanged_);
    // Both panes are told of a closed project too: the inspector then gets a null pointer and the
    // preview an empty shared one.
    inspector_->setBundle(state_.currentBundle().get());
    static_cast<PreviewWidget*>(preview_)->setBundle(state_.currentBundle());
    if (const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle())
        projectChanged_ = connect(bundle.get(), &ProjectBundle::projectDidChange, this, &EditorWidget::chooseContent);
    // Called directly as well, since opening a project need not be followed by a change inside it.
    chooseContent();
}

// Runs after each change of the project, so adding the first clip brings up the body and deleting
// the last one brings back the empty state.
void EditorWidget::chooseContent()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    const bool hasClips = bundle && !bundle->project().timeline.clips.empty();
    content_->setCurrentWidget(hasClips ? body_ : emptyState_);
    // Pages and overlays are siblings in the work area, so the overlays are raised again after a
    // switch; otherwise the new page could cover them.
    placeOverlays();
}

bool EditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != workArea_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* hover = static_cast<QDragMoveEvent*>(event);
        // False hands the event on to the work area itself, and the drop overlay is not raised for
        // a drag without local files.
        if (droppedFiles(hover->mimeData()).isEmpty())
            return false;
        hover->acceptProposedAction();
        editorState_.setIsDropTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        editorState_.setIsDropTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends no DragLeave after a drop, so the overlay's flag has to be lowered here as
        // well.
        editorState_.setIsDropTargeted(false);
        if (handleDrop(droppedFiles(drop->mimeData())))
            drop->acceptProposedAction();
        // The event counts as handled even when the drop held no files; the proposed action is
        // then just not accepted.
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool EditorWidget::handleDrop(const QList<QUrl>& files)
{
    // The test comes first so that an empty drop starts no import. Files go in at the playhead's
    // time at the moment of the drop, not at the place where they were let go.
    if (files.isEmpty())
        return false;
    (void)MediaDrop::importFiles(state_, files, ProjectTime{editorState_.playheadTime()});
    // True means that an import was started; its outcome is not waited for.
    return true;
}

void EditorWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // All that follows belongs to the first showing. Hiding the editor and showing it again keeps
    // the selection and schedules no second tour.
    if (appeared_)
        return;
    appeared_ = true;
    // Not cancelled by anything but the editor's end; a tour taken meanwhile shows nothing.
    if (!TutorialOverlay::isCompleted(state_.environment().defaults) && !tutorialOverlay_)
        tutorialStart_ = clock_.schedule(tutorialDelay, [this] { startTutorial(); });
    // A take just recorded is shown; else the first clip in stored order, not the earliest
    // on the timeline.
    showNewTake();
    // With clips stored as B at 5 s and then A at 0 s, B is selected. A selection that is already
    // there, such as the one showNewTake just made, stays.
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (bundle && !editorState_.selectedClipID() && !bundle->project().timeline.clips.empty())
        editorState_.setSelectedClipID(bundle->project().timeline.clips.front().id);
}

void EditorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both calls depend on the work area's size: it caps the timeline's height and is the
    // overlays' geometry.
    fitTimeline();
    placeOverlays();
}

void EditorWidget::fitTimeline()
{
    // Tall enough for every row where the window allows it, never under its least height
    // and never more than half the work area, so the preview keeps its room; rows past that
    // scroll.
    const int all = static_cast<TimelineWidget*>(timeline_)->heightForAllRows();
    // With a work area 700 high the cap is 350: rows needing 300 get 300, rows needing 500 get
    // 350, and rows needing 100 get 220. At 400 the half is 200, under the least height, so max
    // lifts the cap to 220; std::clamp is undefined when its upper bound is below its lower one.
    const int most = std::max(timelineHeight, workArea_->height() / 2);
    timeline_->setFixedHeight(std::clamp(all, timelineHeight, most));
}

void EditorWidget::playSpan(double from, double until)
{
    // Captures nothing but this, so it can be copied into the two slots below, which outlive this
    // call.
    const auto forget = [this] {
        disconnect(spanEnd_);
        disconnect(spanStopped_);
    };
    // Ends the watch on an earlier span first, or its end time could stop the new one.
    forget();
    // Playback is stopped before the playhead jumps and then started anew. The slots are connected
    // after that, so this stop and start cannot set them off.
    editorState_.setIsPlaying(false);
    editorState_.setPlayheadTime(from);
    editorState_.setIsPlaying(true);
    // A span from 2 to 5 plays on at 4.98 and stops at 5.01; the playhead stays there and is not
    // set back to 5. Moving the playhead past the end by hand stops it too.
    spanEnd_ = connect(&editorState_, &EditorState::playheadTimeChanged, this, [this, until, forget] {
        if (editorState_.playheadTime() < until)
            return;
        // The watch is dropped before playback stops, so this stop does not also run the slot for
        // a stop by the user.
        forget();
        editorState_.setIsPlaying(false);
    });
    // After a stop by the user, the next playback must not end at the old span's limit.
    spanStopped_ = connect(&editorState_, &EditorState::isPlayingChanged, this, [this, forget] {
        if (!editorState_.isPlaying())
            forget();
    });
}

void EditorWidget::showNewTake()
{
    const std::optional<Uuid> take = state_.recording().newTakeClipID();
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    // Without a take, a project or a clip of that id in it, nothing happens and the id stays set
    // for a later call.
    const Clip* clip = take && bundle ? findClip(bundle->project(), *take) : nullptr;
    if (clip == nullptr)
        return;
    // Cleared so that the take is shown once. If this signals a change, the nested call finds no
    // take and returns.
    state_.recording().setNewTakeClipID(std::nullopt);
    editorState_.setSelectedClipID(clip->id);
    editorState_.setPlayheadTime(clip->timelineStart.seconds);
    static_cast<TimelineWidget*>(timeline_)->revealClip(clip->id);
}

void EditorWidget::placeOverlays()
{
    // The overlays are in no layout, so their size is set by hand. The importing overlay is raised
    // last and lies over the drop overlay when both show.
    for (QWidget* overlay : {dropOverlay_, importingOverlay_}) {
        overlay->setGeometry(workArea_->rect());
        overlay->raise();
    }
}

TutorialOverlay* EditorWidget::tutorialOverlay() const { return tutorialOverlay_.data(); }

void EditorWidget::startTutorial()
{
    if (tutorialOverlay_ || TutorialOverlay::isCompleted(state_.environment().defaults))
        return;
    tutorialOverlay_ = new TutorialOverlay(*tutorialAnchors_, state_.environment().defaults, *this);
    // The overlay is deleted later because it is still sending its signal; once it is gone, the
    // QPointer is null and tutorialOverlay() returns null again.
    connect(tutorialOverlay_, &TutorialOverlay::finished, tutorialOverlay_, &QObject::deleteLater);
    tutorialOverlay_->show();
    tutorialOverlay_->raise();
    tutorialOverlay_->fadeIn(Brand::Motion::smooth().curve, Brand::Motion::smooth().duration);
}

// ---- sheets

void EditorWidget::presentExportSheet()
{
    // The signal comes for both directions of the flag. A lowered flag does nothing here, and a
    // sheet that is still there is not opened twice.
    if (!editorState_.showingExportSheet() || exportSheet_)
        return;
    // The callback lowers the flag again, so that raising it the next time is a change and opens a
    // new sheet.
    presentSheet(exportSheet_, Screens::exportSheet(state_, state_.currentBundle(), window()), this,
                 [this] { editorState_.setShowingExportSheet(false); });
}

void EditorWidget::presentSilenceSheet()
{
    if (!editorState_.showingSilenceSheet() || silenceSheet_)
        return;
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    const std::optional<Uuid>& clip = editorState_.selectedClipID();
    // Without a project and a clip the sheet opens empty.
    presentSheet(silenceSheet_,
                 bundle && clip ? Screens::silenceRemovalSheet(state_, bundle, *clip, window()) : new QDialog(window()),
                 this, [this] { editorState_.setShowingSilenceSheet(false); });
}

void EditorWidget::presentChatSheet()
{
    // Unlike the other two sheets, the chat also closes when its flag goes down, so the flag works
    // as a switch. If closing runs the callback below, the flag is already down.
    if (!editorState_.showingAIChat()) {
        if (chatSheet_)
            chatSheet_->done(QDialog::Rejected);
        return;
    }
    if (chatSheet_)
        return;
    QDialog* chat = Screens::agentChatSheet(state_, window());
    // The size is set here, before the sheet is presented.
    chat->setFixedSize(chatSheetSize);
    presentSheet(chatSheet_, chat, this, [this] { editorState_.setShowingAIChat(false); });
}

// ---- commands

void EditorWidget::deleteSelectedClip()
{
    // A copy of the id, since the selection changes further down.
    const std::optional<Uuid> selected = editorState_.selectedClipID();
    if (!selected)
        return;
    // Working in the inspector, Delete is no command on the clip.
    if (const QWidget* focus = QApplication::focusWidget(); focus != nullptr && inspector_->isAncestorOf(focus))
        return;
    // A selection that names no clip still makes its (empty) step, as any delete does. With
    // ripple on, the later clips of its row close the gap. A clip on a locked row stays, selected.
    const Result<void, EditError> deleted = ClipVerbs(state_).remove(*selected);
    // Success and refusal are both reported, before the early return for a refusal.
    editorState_.noteEdit(deleted);
    if (!deleted)
        return;
    // The project is read after the removal, so the deleted clip is no longer in the list. The new
    // selection is the first stored clip, not a neighbour: deleting C from A, B, C selects A.
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (bundle && !bundle->project().timeline.clips.empty())
        editorState_.setSelectedClipID(bundle->project().timeline.clips.front().id);
    else
        editorState_.setSelectedClipID(std::nullopt);
}

namespace {

// The selected clip of the open project and the moment of its recording under the playhead.
struct PlayheadInClip {
    // The values are copies, so they stay good while the clip itself is edited.
    Uuid clip;
    double sourceIn = 0;
    double sourceOut = 0;
    // Taken as the clip's sourceTime gives it, with no limit applied here; the two commands set
    // their own limits.
    double underPlayhead = 0;
};

// Empty when no project is open, nothing is selected, or the selected id names no clip of the
// project.
std::optional<PlayheadInClip> playheadInSelectedClip(const AppState& state, const EditorState& editor)
{
    const std::shared_ptr<ProjectBundle>& bundle = state.currentBundle();
    const std::optional<Uuid> selected = editor.selectedClipID();
    if (!bundle || !selected)
        return std::nullopt;
    const Clip* clip = findClip(bundle->project(), *selected);
    if (clip == nullptr)
        return std::nullopt;
    return PlayheadInClip{*selected, clip->sourceIn.seconds, clip->sourceOut.seconds,
                          clip->sourceTime(ProjectTime{editor.playheadTime()}).seconds};
}

} // namespace

void EditorWidget::setInPointAtPlayhead()
{
    const std::optional<PlayheadInClip> at = playheadInSelectedClip(state_, editorState_);
    if (!at)
        return;
    // Keeps the in point at least a tenth of a second before the out point. For a clip from 2 to
    // 10, a playhead at source time 4.5 gives 4.5, and one at 12 gives 9.9.
    const double in = std::min(at->sourceOut - 0.1, at->underPlayhead);
    // A negative result, from a playhead before the start of the recording or an out point under
    // 0.1, changes nothing. An unchanged in point is skipped so that it makes no undo step.
    if (in < 0 || in == at->sourceIn)
        return;
    editorState_.noteEdit(ClipVerbs(state_).change(at->clip, UndoStep{std::string(localizedString("undo.setInPoint"))},
                                                   [in](Clip& edited) { edited.sourceIn.seconds = in; }));
}

void EditorWidget::setOutPointAtPlayhead()
{
    const std::optional<PlayheadInClip> at = playheadInSelectedClip(state_, editorState_);
    if (!at)
        return;
    // No upper limit: the out point may go past the clip's former end.
    const double out = std::max(at->underPlayhead, at->sourceIn + 0.1);
    // With the in point at 2, a playhead at 7 gives 7 and one at 1 gives 2.1, so a tenth of a
    // second stays. An unchanged out point makes no undo step.
    if (out == at->sourceOut)
        return;
    editorState_.noteEdit(ClipVerbs(state_).change(at->clip, UndoStep{std::string(localizedString("undo.setOutPoint"))},
                                                   [out](Clip& edited) { edited.sourceOut.seconds = out; }));
}

namespace {

// The toolbar says what the run found, or why the clip keeps its zoom.
QCoro::Task<> showEditorAutoZoom(QPointer<EditorWidget> editor, QCoro::Task<ClipAnalysis> running)
{
    // Editor pointer and task are parameters by value, so the coroutine keeps them while it waits
    // here.
    const ClipAnalysis analysis = co_await std::move(running);
    // The editor may have been destroyed during the wait. Its EditorState went with it, so there
    // is no run left to end.
    if (!editor)
        co_return;
    EditorState& shown = editor->editorState();
    // A run that found nothing gets the success text too, with its count; an outcome not named
    // here leaves the message as it was.
    if (analysis.outcome == ClipAnalysis::Outcome::edited || analysis.outcome == ClipAnalysis::Outcome::nothingFound)
        shown.setLastAutoZoomMessage(localizedText("editor.autoZoom.success").arg(static_cast<qsizetype>(analysis.found)));
    else if (analysis.outcome == ClipAnalysis::Outcome::failed)
        shown.setLastAutoZoomMessage(QString::fromStdString(analysis.error));
    // Reached for every outcome while the editor lives, to match the beginZoomRun in runAutoZoom.
    shown.endZoomRun();
}

} // namespace

void EditorWidget::runAutoZoom()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    const std::optional<Uuid> selected = editorState_.selectedClipID();
    // Checked before the run begins, because once beginZoomRun is called just the task's end calls
    // endZoomRun.
    if (!bundle || !selected || findClip(bundle->project(), *selected) == nullptr)
        return;
    // Must come before the task: a QCoro task starts at once and could already reach endZoomRun
    // inside the call below.
    editorState_.beginZoomRun();
    (void)showEditorAutoZoom(this, ClipAnalyses::autoZoom(state_, bundle, *selected));
}
