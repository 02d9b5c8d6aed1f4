#pragma once

#include "Capture/PermissionsState.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct AppEnvironment;
class AppState;

// The state of the first-run introduction, made once per run for the root state and kept
// while the shell hides the introduction and shows it again, so that it comes back as it
// was (after a sample recording that failed to start, on the last step with the message).
// Its one lasting record is the user default "velnor.screen.hasCompletedOnboarding",
// which the shell's gate follows at once.
//
// Linux has no privacy settings to send the user to: a permission is what this desktop
// lets the process open. The rows' statuses come from the root state's permission reading;
// checking the screen again re-reads them (also for the root state), and checking the
// microphone or camera asks for access (which tries to open it), then re-reads.
class OnboardingModel : public QObject {
    Q_OBJECT
public:
    static constexpr int stepCount = 4;
    static constexpr const char* completedKey = "velnor.screen.hasCompletedOnboarding";

    // Asking for access; true when it is possible now. Runs off the main thread.
    struct Requests {
        std::function<QFuture<bool>()> microphone;
        std::function<QFuture<bool>()> camera;
        // The root state's (the desktop's permissions manager unless a test gives others).
        static Requests of(const AppEnvironment& environment);
    };

    // The introduction's state for `state`, made on the first call of the run (a child of
    // the root state, so it lasts as long as it does).
    static OnboardingModel& of(AppState& state);
    // The one made for `state`, if any.
    static OnboardingModel* existing(const AppState& state);

    OnboardingModel(AppState& state, Requests requests, QObject* parent = nullptr);

    AppState& state() const { return state_; }

    // 0 to 3: the brand, the permissions, how it works, the sample.
    int step() const { return step_; }
    PermissionsState::Status screenStatus() const { return screenStatus_; }
    PermissionsState::Status microphoneStatus() const { return microphoneStatus_; }
    PermissionsState::Status cameraStatus() const { return cameraStatus_; }
    // The last reading found no camera at all.
    bool noCameraFound() const { return noCameraFound_; }
    bool didStartSampleRecording() const { return didStartSampleRecording_; }
    const std::optional<QString>& sampleRecordingError() const { return sampleRecordingError_; }

    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool completed);

    // The next step; on the last one, finishes.
    void advance();

    // Re-reads the permissions, returning at once: the three statuses and the root state's
    // permissions take the result when it comes (the last to come wins).
    void refreshPermissions();
    // The rows' buttons.
    void checkScreenRecording();
    QCoro::Task<void> requestMicrophone();
    QCoro::Task<void> requestCamera();

    // The sample recording: finishes the introduction and records; a start that fails
    // brings the introduction back with the failure's message. A second press while an
    // attempt runs does nothing.
    void recordSample();
    void dismissSampleError();

signals:
    void stepChanged();
    void statusesChanged();
    void sampleChanged();

private:
    QCoro::Task<void> awaitSample();
    QCoro::Task<void> requestThenRefresh(std::function<QFuture<bool>()> request);
    void applyPermissions(const PermissionsState& permissions);

    AppState& state_;
    Requests requests_;
    int step_ = 0;
    PermissionsState::Status screenStatus_ = PermissionsState::Status::unknown;
    PermissionsState::Status microphoneStatus_ = PermissionsState::Status::unknown;
    PermissionsState::Status cameraStatus_ = PermissionsState::Status::unknown;
    bool noCameraFound_ = false;
    bool didStartSampleRecording_ = false;
    std::optional<QString> sampleRecordingError_;
};
