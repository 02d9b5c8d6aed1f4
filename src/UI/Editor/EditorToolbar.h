#pragma once

#include "Support/AppClock.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <list>
#include <memory>

class AppState;
class EditorState;
class ExportQueueIndicator;
class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

// The row across the top of the editor, left to right: back to the projects, the import
// menu, the open project's name (centred), the last auto-zoom message, the ripple switch,
// Auto-Zoom, the AI menu, the export queue indicator and Export. It keeps no state of its
// own: it reads and writes the editor's state and the root state.
//
// Only three controls are ever disabled: Auto-Zoom (no project, no selected clip, or a
// run in progress), "Remove Silences…" (no project or no selected clip) and Export (no
// project). The auto-zoom message shows while no run is in progress and is cleared 4 s
// after it came into view, whatever message is stored by then.
class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds statusLifetime{4000};

    // `clock` times the message's clearing; `runAutoZoom` is the editor's command.
    EditorToolbar(AppState& state, EditorState& editorState, AppClock& clock, std::function<void()> runAutoZoom,
                  QWidget* parent = nullptr);
    ~EditorToolbar() override;

    QPushButton* projectsButton() const { return projects_; }
    QToolButton* importMenu() const { return importMenu_; }
    QAction* importVideoAction() const { return importVideo_; }
    QAction* importAudioAction() const { return importAudio_; }
    QLabel* projectName() const { return projectName_; }
    QLabel* statusMessage() const { return status_; }
    QAbstractButton* rippleSwitch() const { return ripple_; }
    QPushButton* autoZoomButton() const { return autoZoom_; }
    QToolButton* aiMenu() const { return aiMenu_; }
    QAction* removeSilencesAction() const { return removeSilences_; }
    QAction* aiChatAction() const { return aiChat_; }
    ExportQueueIndicator* exportQueueIndicator() const { return indicator_; }
    QPushButton* exportButton() const { return export_; }

private:
    void followBundle();
    void refresh();
    void refreshStatus();
    void refreshAutoZoom();

    AppState& state_;
    EditorState& editorState_;
    AppClock& clock_;
    QMetaObject::Connection projectChanged_;

    QPushButton* projects_;
    QToolButton* importMenu_;
    QAction* importVideo_;
    QAction* importAudio_;
    QLabel* projectName_;
    QLabel* status_;
    QAbstractButton* ripple_;
    QPushButton* autoZoom_;
    QVariantAnimation* spinner_;
    QToolButton* aiMenu_;
    QAction* removeSilences_;
    QAction* aiChat_;
    ExportQueueIndicator* indicator_;
    QPushButton* export_;

    bool statusShown_ = false;
    // One clearing per time the message came into view; none is cancelled by a later one.
    std::list<std::unique_ptr<AppClock::Scheduled>> statusClears_;
};
