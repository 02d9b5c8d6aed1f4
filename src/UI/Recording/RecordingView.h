#pragma once

#include "App/RecordingPhase.h"

#include <QWidget>

#include <chrono>
#include <memory>

class AccessibleAnnouncer;
class Announcer;
class AppState;
class QLabel;
class QStackedWidget;
class QTimer;
class SymbolTextButton;

// The main window's screen from the start of the countdown until the recording has been
// finalized, drawn over the window's own background. It follows the root state's phase:
// the countdown (its cancel button and Escape call cancelCountdown()), the pulsing mark
// with the running time and a stop button while recording, and "finalizing" while the
// phase is stopping or idle. Every phase change after the first is announced.
//
// The stop key (Ctrl+Alt+Shift+R) is the shell's "Stop Recording" command, not a shortcut
// of this screen: two shortcuts for one key would make Qt fire neither.
class RecordingView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tickInterval{100};
    enum class Display { countdown, indicator, finalizing };

    // announcer: where phase changes are spoken; the screen's own accessible announcer
    // when none is given.
    explicit RecordingView(AppState& state, Announcer* announcer = nullptr, QWidget* parent = nullptr);
    ~RecordingView() override;

    Display display() const { return display_; }
    // Seconds since the recording started, as of the last tick; 0 before the first.
    double elapsed() const { return elapsed_; }
    QString timecodeText() const;
    // The 0.1 s timer that refreshes the time.
    QTimer& ticker() const { return *ticker_; }

private:
    void showPhase();
    void announce(const RecordingPhase& phase);
    void tick();

    AppState& state_;
    std::unique_ptr<AccessibleAnnouncer> ownAnnouncer_;
    Announcer* announcer_;
    Display display_ = Display::finalizing;
    double elapsed_ = 0;
    QTimer* ticker_;
    QStackedWidget* displays_;
    class CountdownDisplay* countdown_;
    QWidget* indicator_;
    QLabel* timecode_;
    QWidget* finalizing_;
    QWidget* stopArea_;
    SymbolTextButton* stopButton_;
};
