#pragma once

#include "UI/Editor/EditorState.h"

#include "Support/AppClock.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class AppState;
class ViewRequests;
class EditorToolbar;
class InspectorView;
class ProjectBundle;
class TutorialAnchors;
class TutorialOverlay;
class QAction;
class QStackedLayout;

// The editor screen: the toolbar row, a divider and the work area. The work area shows the
// preview column (preview over the timeline, 220 high at least, as high as its rows need up
// to half the work area) beside the 320 wide inspector while the
// open project has clips, and the empty state otherwise; the drop and importing overlays lie
// over it without taking the mouse. It owns the editor's shared EditorState, the four edit
// commands (Backspace or Delete, Ctrl+Backspace, I, O: whatever in the editor has focus,
// unless a text field does or a sheet is open) and the export, silence-removal and AI chat
// sheets. Its delays (the toolbar's
// message, the start of the tour) run on the root state's timers. Files dropped on the work
// area (and only there) are imported, videos first.
//
// The project is read from the root state each time it changes; the editor never resets its
// own state when another project is opened.
class EditorWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int inspectorWidth = 320;
    static constexpr int timelineHeight = 220;   // the least
    static constexpr QSize chatSheetSize{500, 600};
    // The editor tour starts this long after the editor first shows, unless it was taken.
    static constexpr std::chrono::milliseconds tutorialDelay{350};

    // `requests`: the window's; the editor opens its export sheet and runs Auto-Zoom when asked.
    EditorWidget(AppState& state, ViewRequests& requests, QWidget* parent = nullptr);
    ~EditorWidget() override;

    EditorState& editorState() { return editorState_; }
    const EditorState& editorState() const { return editorState_; }

    QWidget* toolbarRow() const { return toolbarRow_; }
    EditorToolbar* toolbar() const { return toolbar_; }
    // The controls the editor tour points at: the import menu, the timeline, the
    // inspector, Auto-Zoom and Export.
    TutorialAnchors& tutorialAnchors() const { return *tutorialAnchors_; }
    // The tour over the whole editor while it runs; null before it starts and once it ended.
    TutorialOverlay* tutorialOverlay() const;
    QWidget* workArea() const { return workArea_; }
    // The three panes are shown (else the empty state).
    bool showsBody() const;
    QWidget* preview() const { return preview_; }
    QWidget* timeline() const { return timeline_; }
    InspectorView* inspector() const { return inspector_; }
    QWidget* emptyState() const { return emptyState_; }
    QWidget* dropOverlay() const { return dropOverlay_; }
    QWidget* importingOverlay() const { return importingOverlay_; }

    QDialog* exportSheet() const { return exportSheet_; }
    QDialog* silenceSheet() const { return silenceSheet_; }
    QDialog* chatSheet() const { return chatSheet_; }

    enum class Command { deleteClip, deleteClipAlternate, setInPoint, setOutPoint };
    QAction* action(Command command) const;

    // The commands on the selected clip. In and out points are the playhead's source time
    // in the clip (its constant speed, no ramp); each change is one undo step.
    void deleteSelectedClip();
    void setInPointAtPlayhead();
    void setOutPointAtPlayhead();
    // Starts the auto-zoom verb on the selected clip and returns; the toolbar says what it
    // found, or why the clip keeps its zoom.
    void runAutoZoom();

protected:
    // The work area's drag and drop.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeBody();
    void followBundle();
    void chooseContent();
    void placeOverlays();
    // The timeline's height for the rows it shows and the room the window has.
    void fitTimeline();
    // Selects the take just recorded into the project, puts the playhead at its start and
    // scrolls the timeline to it.
    void showNewTake();
    // Plays from one timeline time and stops at the other, unless the user stops first.
    void playSpan(double from, double until);
    void refreshCommands();
    void presentExportSheet();
    void presentSilenceSheet();
    void presentChatSheet();
    void startTutorial();
    // Starts importing the dropped files and returns at once; false for an empty drop.
    bool handleDrop(const QList<QUrl>& files);
    QAction* makeCommand(const char* titleKey, const QList<QKeySequence>& keys, void (EditorWidget::*run)());

    AppState& state_;
    ViewRequests& requests_;
    AppClock& clock_;
    EditorState editorState_;
    bool appeared_ = false;
    QMetaObject::Connection projectChanged_;
    // A played span's stop at its end, and its end when the user stops first.
    QMetaObject::Connection spanEnd_;
    QMetaObject::Connection spanStopped_;

    EditorToolbar* toolbar_;
    QWidget* toolbarRow_;
    QWidget* workArea_;
    QStackedLayout* content_;
    QWidget* body_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* timeline_ = nullptr;
    InspectorView* inspector_ = nullptr;
    QWidget* emptyState_;
    QWidget* dropOverlay_;
    QWidget* importingOverlay_;
    QAction* actions_[4] = {};
    TutorialAnchors* tutorialAnchors_;
    QPointer<TutorialOverlay> tutorialOverlay_;
    std::unique_ptr<AppClock::Scheduled> tutorialStart_;

    QPointer<QDialog> exportSheet_;
    QPointer<QDialog> silenceSheet_;
    QPointer<QDialog> chatSheet_;
};
