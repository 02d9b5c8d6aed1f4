#pragma once

#include "Document/CaptionsTrack.h"
#include "UI/Inspector/InspectorPanel.h"

#include <QAbstractListModel>

#include <functional>
#include <memory>

class AppState;
class CaptionsRun;
struct ClipAnalysis;
class ColorWell;
class QAbstractButton;
class QLabel;
class QListView;
class QProgressBar;
class SegmentedControl;
class SliderRow;
class ToggleSwitch;

// The captions of one clip as the list shows them, built only for the rows in view:
// DisplayRole and EditRole the text, timeRole the start as "mm:ss", AccessibleTextRole both.
// A text edited in a row goes to onCorrect (the caption's id and the new text); the list
// shows it once the clip comes back through setCaptions.
class CaptionListModel final : public QAbstractListModel {
public:
    static constexpr int timeRole = Qt::UserRole + 1;

    std::function<void(const Uuid& id, const QString& text)> onCorrect;

    void setCaptions(std::vector<Caption> captions);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::vector<Caption> captions_;
};

// The Captions tab: generates captions from the clip's media through the captions verb
// (ClipAnalyses), lists them, sets the track's position, word highlight, size, width and
// background, and imports and exports LRC files. A caption's words are corrected in place:
// a double-click (or F2) on its row edits its text, and each correction is one undo step
// (see correctedCaption for its word timings).
//
// A generation is the verb's run for the clip it started with: its answer lands in that
// clip whatever is selected or shown meanwhile, by the verb's rules. A panel closed
// meanwhile is left alone, and a panel shown for a clip whose captions are being generated
// (from here or through the automation interface) shows that run; a panel moved to another
// clip shows that clip's run, if any, and nothing of the one it showed. While it runs the
// panel shows how far it has come and a Cancel button; a cancelled generation changes
// nothing and says nothing. Once the engine has answered, Cancel is greyed and the bar full
// until the answer has landed, in the same turn.
class CaptionsInspector final : public InspectorPanel {
public:
    CaptionsInspector(const Clip& clip, ClipUpdate onUpdate, AppState& appState);

    void setClip(const Clip& clip) override;

    // The clip's track, or an empty one of the standard style.
    static CaptionsTrack currentTrack(const Clip& clip);

    bool isGenerating() const { return isGenerating_; }
    // The message of the last failed generation, import or export; empty when none.
    const QString& generationError() const { return generationError_; }

    void runGeneration();
    // Stops the running generation; the panel is idle again at once.
    void cancelGeneration();
    void importLRC();
    void exportLRC();

private:
    // One change of the current track, stored back into the clip.
    void changeTrack(std::function<void(CaptionsTrack&)> change);
    void correctCaption(const Uuid& id, const QString& text);
    // Shows the run, or how it ended when it already has.
    void showRun(std::shared_ptr<CaptionsRun> run);
    // Stops showing the run (which goes on); the panel is idle. The run it showed.
    std::shared_ptr<CaptionsRun> leaveRun();
    void finishGeneration(const ClipAnalysis& analysis);
    void showProgress(double fraction);
    void showState();

    AppState& appState_;
    Clip clip_;
    bool isGenerating_ = false;
    QString generationError_;
    std::shared_ptr<CaptionsRun> run_;   // the generation this panel shows
    std::unique_ptr<QObject> runConnections_;   // to run_, which outlives a closed panel

    QAbstractButton* generateButton_;
    QLabel* generateLabel_;
    QWidget* spinner_;
    QWidget* micSymbol_;
    QAbstractButton* cancel_;
    QWidget* progressRow_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QLabel* errorLine_;
    QLabel* emptyList_;
    QListView* list_;
    QLabel* correctHint_;
    CaptionListModel* rows_;
    SegmentedControl* position_;
    ToggleSwitch* wordHighlight_;
    SliderRow* fontSize_;
    SliderRow* maxWidth_;
    ColorWell* background_;
    QAbstractButton* export_;
};
