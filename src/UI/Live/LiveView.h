#pragma once

#include "Support/AppClock.h"
#include "UI/Live/LiveTicker.h"
#include "UI/Live/StopConfirmation.h"

#include <QPointer>
#include <QWidget>

class AppState;
class AudioSection;
class DotMark;
class LiveBadge;
class LiveControlBar;
class LiveSettingsView;
class LiveState;
class QLabel;
class QMessageBox;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QToolButton;
class RecordingBadge;
class SceneGrid;

// The live screen: the remote control of a running OBS Studio. From the top: the header
// (back, title, the cursor switcher's marks, settings), the connection panel (status,
// address, connect or disconnect), the main area chosen by the connection state (hint,
// progress, error, or the scene grid with the audio meters), and the footer (stream and
// record controls while connected, the program scene and the REC and LIVE badges).
//
// It only reads the root state's LiveState and acts through AppState::ensureLiveClient(),
// asked anew on every action; the one thing it writes is AppState::screen ("Back", which
// leaves the connection alone). Return or Enter connects while disconnected or failed.
// While shown it ticks every second (the live badge's time) and every five seconds (a new
// screenshot of the program scene while connected).
class LiveView : public QWidget {
    Q_OBJECT
public:
    // What the main area shows.
    enum class MainArea { hint, progress, error, scenes };

    explicit LiveView(AppState& appState, QWidget* parent = nullptr);
    LiveView(AppState& appState, AppClock& clock, QWidget* parent = nullptr);
    ~LiveView() override;

    MainArea mainArea() const;
    // The fire date of the last one-second tick; the live badge's time runs up to it.
    AppClock::Date timerTick() const { return timerTick_; }

    QPushButton* connectionButton() const { return connectionButton_; }
    SceneGrid* sceneGrid() const { return sceneGrid_; }
    AudioSection* audioSection() const { return audioSection_; }
    LiveControlBar* controlBar() const { return controlBar_; }
    RecordingBadge* recordingBadge() const { return recordingBadge_; }
    LiveBadge* liveBadge() const { return liveBadge_; }
    // The open settings sheet or stop confirmation, if any.
    LiveSettingsView* settingsSheet() const;
    QMessageBox* confirmation() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeConnectionPanel();
    QWidget* makeMainArea();
    QWidget* makeFooter();

    void showConnection();
    void showConfig();
    void showSwitcher();
    void showCurrentScene();
    void showOutputs();
    void showAudioInputs();

    void openSettings();
    void confirmStopping(StopTarget target);
    void connectionPressed();
    void refreshProgramThumbnail();
    void closeDialogs();

    AppState& appState_;
    LiveState& state_;
    AppClock& clock_;
    AppClock::Date timerTick_;
    LiveTicker tick_;
    LiveTicker thumbnailTick_;

    QToolButton* back_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QWidget* displayIndicator_ = nullptr;
    QLabel* displayName_ = nullptr;
    QLabel* lockMark_ = nullptr;
    QLabel* switchingMark_ = nullptr;

    DotMark* statusDot_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* configWarning_ = nullptr;
    QPushButton* connectionButton_ = nullptr;
    QShortcut* returnKey_ = nullptr;
    QShortcut* enterKey_ = nullptr;

    QStackedWidget* mainArea_ = nullptr;
    QLabel* errorReason_ = nullptr;
    QLabel* errorHint_ = nullptr;
    SceneGrid* sceneGrid_ = nullptr;
    AudioSection* audioSection_ = nullptr;

    LiveControlBar* controlBar_ = nullptr;
    QWidget* nowLine_ = nullptr;
    QLabel* nowLock_ = nullptr;
    QLabel* nowScene_ = nullptr;
    RecordingBadge* recordingBadge_ = nullptr;
    LiveBadge* liveBadge_ = nullptr;

    QPointer<LiveSettingsView> settings_;
    QPointer<QMessageBox> confirmation_;
};
