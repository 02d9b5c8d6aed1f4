#pragma once

#include "App/ProjectEdit.h"
#include "Document/Uuid.h"

#include <QObject>
#include <QString>

#include <optional>

// What the editor's parts share: the selected clip, the playhead, the play state, which
// sheets are open, the auto-zoom runs and their last message, and whether files are being
// dragged over the work area. One per editor screen; it starts at rest each time the editor
// is shown and is never saved.
//
// The toolbar and the edit commands write it directly; the preview and the timeline read it
// and write the playhead, the play state and the selection back. Every setter announces
// only a change of value.
class EditorState : public QObject {
    Q_OBJECT
public:
    explicit EditorState(QObject* parent = nullptr);

    // The clip the inspector, the preview and the commands act on; none when nothing is
    // selected. It may name a clip the open project no longer has.
    const std::optional<Uuid>& selectedClipID() const { return selectedClipID_; }
    void setSelectedClipID(std::optional<Uuid> id);

    // Timeline seconds. Writing it never seeks the preview's players.
    double playheadTime() const { return playheadTime_; }
    void setPlayheadTime(double seconds);
    bool isPlaying() const { return isPlaying_; }
    void setIsPlaying(bool playing);

    bool showingExportSheet() const { return showingExportSheet_; }
    void setShowingExportSheet(bool showing);
    bool showingSilenceSheet() const { return showingSilenceSheet_; }
    void setShowingSilenceSheet(bool showing);
    bool showingAIChat() const { return showingAIChat_; }
    void setShowingAIChat(bool showing);

    // True while at least one auto-zoom run is in flight: runs are counted, so the first
    // of two runs to end does not clear it.
    bool isAnalyzingZoom() const { return zoomRunsInFlight_ > 0; }
    void beginZoomRun();
    void endZoomRun();
    // The outcome of the last run, shown by the toolbar until it clears it.
    const std::optional<QString>& lastAutoZoomMessage() const { return lastAutoZoomMessage_; }
    void setLastAutoZoomMessage(std::optional<QString> message);

    bool isDropTargeted() const { return isDropTargeted_; }
    void setIsDropTargeted(bool targeted);

    // Why the last edit of the timeline or the edit commands was refused (a locked row),
    // shown in the timeline's status line; none once an edit went through.
    const std::optional<QString>& editRefusal() const { return editRefusal_; }
    void setEditRefusal(std::optional<QString> refusal);
    // Records the outcome of such an edit.
    void noteEdit(const Result<void, EditError>& outcome);

signals:
    void selectedClipIDChanged();
    void playheadTimeChanged();
    void isPlayingChanged();
    void showingExportSheetChanged();
    void showingSilenceSheetChanged();
    void showingAIChatChanged();
    void isAnalyzingZoomChanged();
    void lastAutoZoomMessageChanged();
    void isDropTargetedChanged();
    void editRefusalChanged();

private:
    std::optional<Uuid> selectedClipID_;
    double playheadTime_ = 0;
    bool isPlaying_ = false;
    bool showingExportSheet_ = false;
    bool showingSilenceSheet_ = false;
    bool showingAIChat_ = false;
    int zoomRunsInFlight_ = 0;
    std::optional<QString> lastAutoZoomMessage_;
    bool isDropTargeted_ = false;
    std::optional<QString> editRefusal_;
};
