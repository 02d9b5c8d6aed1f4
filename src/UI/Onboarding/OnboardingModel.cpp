#include "UI/Onboarding/OnboardingModel.h"

#include "App/AppState.h"
#include "Platform/Settings/UserSettings.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace {

const QString kModelName = QStringLiteral("OnboardingModel");

} // namespace

OnboardingModel::Requests OnboardingModel::Requests::of(const AppEnvironment& environment)
{
    return {environment.requestMicrophone, environment.requestCamera};
}

OnboardingModel& OnboardingModel::of(AppState& state)
{
    if (OnboardingModel* made = existing(state))
        return *made;
    return *new OnboardingModel(state, Requests::of(state.environment()), &state);
}

OnboardingModel* OnboardingModel::existing(const AppState& state)
{
    return state.findChild<OnboardingModel*>(kModelName, Qt::FindDirectChildrenOnly);
}

OnboardingModel::OnboardingModel(AppState& state, Requests requests, QObject* parent)
    : QObject(parent), state_(state), requests_(std::move(requests))
{
    setObjectName(kModelName);
}

bool OnboardingModel::hasCompletedOnboarding() const
{
    const UserSettings* defaults = state_.environment().defaults;
    return defaults != nullptr && defaults->boolValue(QLatin1String(completedKey)).value_or(false);
}

void OnboardingModel::setHasCompletedOnboarding(bool completed)
{
    if (UserSettings* defaults = state_.environment().defaults)
        defaults->setValue(QLatin1String(completedKey), completed);
}

void OnboardingModel::advance()
{
    if (step_ < stepCount - 1) {
        ++step_;
        emit stepChanged();
        return;
    }
    setHasCompletedOnboarding(true);
}

void OnboardingModel::refreshPermissions()
{
    if (!state_.environment().refreshPermissions)
        return;
    state_.environment().refreshPermissions().then(this, [this](PermissionsState permissions) { applyPermissions(permissions); });
}

void OnboardingModel::applyPermissions(const PermissionsState& permissions)
{
    const bool changed = screenStatus_ != permissions.screenRecording || microphoneStatus_ != permissions.microphone
                         || cameraStatus_ != permissions.camera || noCameraFound_ != permissions.noCameraFound;
    screenStatus_ = permissions.screenRecording;
    microphoneStatus_ = permissions.microphone;
    cameraStatus_ = permissions.camera;
    noCameraFound_ = permissions.noCameraFound;
    state_.setPermissions(permissions);
    if (changed)
        emit statusesChanged();
}

void OnboardingModel::checkScreenRecording()
{
    // Nothing to open on this desktop: look again, for the rows and for the root state
    // (which also lists the sources anew).
    state_.checkPermissionsOnLaunch();
    refreshPermissions();
}

QCoro::Task<void> OnboardingModel::requestMicrophone()
{
    QCoro::Task<void> asking = requestThenRefresh(requests_.microphone);
    co_await asking;
}

QCoro::Task<void> OnboardingModel::requestCamera()
{
    QCoro::Task<void> asking = requestThenRefresh(requests_.camera);
    co_await asking;
}

QCoro::Task<void> OnboardingModel::requestThenRefresh(std::function<QFuture<bool>()> request)
{
    const QPointer<OnboardingModel> alive(this);
    if (request) {
        QFuture<bool> asking = request();
        (void)co_await asking;   // the answer shows in the reading that follows
    }
    if (!alive || !state_.environment().refreshPermissions)
        co_return;
    QFuture<PermissionsState> reading = state_.environment().refreshPermissions();
    const PermissionsState permissions = co_await reading;
    if (alive)
        applyPermissions(permissions);
    // A refusal has nowhere to lead on this desktop: the row's subtitle says what to change.
}

void OnboardingModel::recordSample()
{
    if (didStartSampleRecording_)
        return;
    didStartSampleRecording_ = true;
    sampleRecordingError_.reset();
    emit sampleChanged();
    setHasCompletedOnboarding(true);
    (void)awaitSample();
}

QCoro::Task<void> OnboardingModel::awaitSample()
{
    const QPointer<OnboardingModel> alive(this);
    QCoro::Task<void> recording = state_.recordOnboardingSample();
    co_await recording;
    if (!alive || state_.recording().phase().is<RecordingPhase::Recording>())
        co_return;   // recording: the root state stops it by itself
    const std::optional<AppError> error = state_.lastError();
    if (!error)
        co_return;   // ended without a failure, e.g. in the sample project
    didStartSampleRecording_ = false;
    sampleRecordingError_ = QString::fromStdString(error->message);
    // Cleared before the introduction comes back, so that the shell leaves the failure
    // to it rather than showing it a second time.
    state_.setLastError(std::nullopt);
    emit sampleChanged();
    setHasCompletedOnboarding(false);
}

void OnboardingModel::dismissSampleError()
{
    if (!sampleRecordingError_)
        return;
    sampleRecordingError_.reset();
    emit sampleChanged();
}
