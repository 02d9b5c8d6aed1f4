#pragma once

#include "Analysis/SilenceDetector.h"
#include "App/ClipAnalyses.h"
#include "App/SilenceRemovalEdit.h"
#include "Document/Uuid.h"
#include "Support/Result.h"

#include <QAbstractButton>
#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppState;
class ProjectBundle;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class WrappedText;

// Cuts silences and filler words out of one clip: the sheet analyses the clip's audio,
// lists what it found with check marks, and "Remove Selected" replaces the clip by the
// stretches between the chosen regions as one undo step. Nothing in the project changes
// before that; what a run found lives only in the sheet and goes with it.
//
// The sheet acts only on the bundle it was opened for: once another project is current,
// "Remove Selected" changes nothing and closes the sheet.
class SilenceRemovalSheet : public QDialog {
    Q_OBJECT
public:
    enum class Phase { settings, detecting, results };
    using RemovalOutcome = SilenceRemovalEdit::Outcome;

    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 560;
    // The threshold in decibels of full scale, as the automation interface takes it: -34 dB
    // is a level of 0.02, the slider's ends about 0.005 and 0.1.
    static constexpr double defaultThreshold = -34;
    static constexpr double thresholdMinimum = -46;
    static constexpr double thresholdMaximum = -20;
    static constexpr double defaultMinDuration = 0.5;
    static constexpr double minDurationMinimum = 0.1;
    static constexpr double minDurationMaximum = 2.0;
    // Seconds of sound kept on each side of a cut.
    static constexpr double defaultSpeechMargin = SilenceSearch::defaultSpeechMargin;
    static constexpr double speechMarginMinimum = 0;
    static constexpr double speechMarginMaximum = 0.5;

    // ClipAnalyses::findSilences runs the analysis (runs are not cancelled when the sheet
    // closes).
    SilenceRemovalSheet(AppState& state, std::shared_ptr<ProjectBundle> bundle, const Uuid& clipID,
                        QWidget* parent = nullptr);

    Phase phase() const;
    double thresholdDecibels() const { return silenceThreshold_; }
    // The level the detection compares with, on the full scale of 1.0.
    double silenceThreshold() const;
    double minSilenceDuration() const { return minSilenceDuration_; }
    double speechMargin() const { return speechMargin_; }

    // Minutes, seconds and truncated tenths: 65.37 reads "1:05.3".
    static QString formatTime(double seconds);

    // SilenceRemovalEdit::apply, as "Remove Selected" runs it with the toolbar's ripple
    // switch; a refusal's sentence in `refusal`.
    static RemovalOutcome applyRemoval(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                       const Uuid& clipID, const std::vector<SilenceDetector::SilentRegion>& regions,
                                       const std::set<Uuid>& selected, bool rippleOn, std::string* refusal = nullptr);
    // Why "Remove Selected" changed nothing: the clip's row is locked. Hidden until then.
    QLabel* refusalLabel() const { return refusal_; }

signals:
    // The phase, the banner or the results changed: a run started or ended, or "Re-detect".
    void phaseChanged();

private:
    QWidget* makeSettingsView();
    QWidget* makeProgressView();
    QWidget* makeResultsView();
    QWidget* makeFooter();
    QSlider* makeSlider(const QString& objectName, double minimum, double maximum, double* value, QLabel* shown,
                        const char* format);

    void runDetection();
    void finishDetection(SilenceFinding found);
    void removeSelected();
    void redetect();
    void toggleAll();
    void toggleRegion(const Uuid& id);
    void rebuildRegionRows();
    void refresh();

    AppState& state_;
    std::shared_ptr<ProjectBundle> bundle_;
    Uuid clipID_;

    double silenceThreshold_ = defaultThreshold;
    double minSilenceDuration_ = defaultMinDuration;
    double speechMargin_ = defaultSpeechMargin;
    bool detectFillers_ = true;
    bool isDetecting_ = false;
    std::vector<SilenceDetector::SilentRegion> regions_;
    std::set<Uuid> selected_;
    bool hasRun_ = false;
    std::optional<QString> errorMessage_;

    QStackedWidget* content_ = nullptr;
    QWidget* settingsView_ = nullptr;
    QWidget* progressView_ = nullptr;
    QWidget* resultsView_ = nullptr;
    QWidget* banner_ = nullptr;
    WrappedText* bannerText_ = nullptr;
    QLabel* progressDetail_ = nullptr;
    QStackedWidget* resultsContent_ = nullptr;
    QWidget* noRegionsView_ = nullptr;
    QWidget* regionsView_ = nullptr;
    QWidget* fillerPill_ = nullptr;
    QLabel* silenceCount_ = nullptr;
    QLabel* fillerCount_ = nullptr;
    QLabel* selectedTime_ = nullptr;
    QLabel* refusal_ = nullptr;
    QPushButton* toggleAll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* redetect_ = nullptr;
    QPushButton* primary_ = nullptr;
};

// One region of the results: a check mark, the kind, the times and the length. Pressing it
// selects or deselects the region; screen readers read the kind and the times.
class SilenceRegionRow : public QAbstractButton {
    Q_OBJECT
public:
    SilenceRegionRow(const SilenceDetector::SilentRegion& region, QWidget* parent);

    const Uuid& regionID() const { return id_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Uuid id_;
    bool isSilence_;
    QString typeText_;
    QString start_;
    QString end_;
    QString length_;
};
