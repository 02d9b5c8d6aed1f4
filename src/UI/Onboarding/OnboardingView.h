#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class OnboardingModel;
class PermissionRow;
class QAbstractButton;
class QLabel;
class QVariantAnimation;
class WrappedText;

// The first-run introduction, filling the main window: a top bar with the brand and Skip,
// one of four steps (the brand, what the desktop must allow, how a recording goes, a
// sample recording), and a bottom bar with the progress dots and the primary button,
// which Return also presses. Steps only go forward; each new one slides in from the right
// while the old one slides out to the left, both fading, over 0.28 s.
//
// It shows its model, which lives for the whole run, so a new view picks up where the last
// one was. Each time it is shown, and each time the application becomes active while it is
// shown, it reads the permissions again.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int transitionMilliseconds = 280;
    static constexpr int dotMilliseconds = 200;

    OnboardingView(OnboardingModel& model, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingModel& model() const { return model_; }
    // The step on show, and its widget.
    int shownStep() const { return shownStep_; }
    QWidget* stepContent() const { return content_; }
    QAbstractButton& primaryButton() const { return *primary_; }
    QAbstractButton& skipButton() const { return *skip_; }
    // The slide between two steps while it runs.
    QVariantAnimation* stepTransition() const;
    // The progress dots as drawn now: opacity and scale of each.
    double dotOpacity(int index) const;
    double dotScale(int index) const;

    // On the permissions step: its three rows (screen, microphone, camera); else empty.
    std::vector<PermissionRow*> permissionRows() const;
    // On the last step: the sample button, the failure's message and its retry link, and
    // the link that leaves without recording; else null.
    QAbstractButton* sampleButton() const { return sampleButton_; }
    WrappedText* sampleError() const { return sampleError_; }
    QAbstractButton* tryAgainLink() const { return tryAgain_; }
    QAbstractButton* skipExploreLink() const { return skipExplore_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTopBar();
    QWidget* makeBottomBar();
    QWidget* makeStep(int step);
    QWidget* makeBrandStep();
    QWidget* makePermissionsStep();
    QWidget* makeHowItWorksStep();
    QWidget* makeTryItNowStep();
    void primaryAction();
    void showStep();
    void placeContent(double slide);
    void showStatuses();
    // The camera row's line: what to change, or that there is no camera to allow.
    const char* cameraSubtitleKey() const;
    void showSample();

    OnboardingModel& model_;
    AppState& state_;
    QWidget* stage_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QLabel> outgoing_;
    QPointer<QVariantAnimation> transition_;
    int shownStep_ = -1;
    class OnboardingDots* dots_ = nullptr;
    QAbstractButton* primary_ = nullptr;
    QAbstractButton* skip_ = nullptr;
    std::vector<PermissionRow*> rows_;
    QAbstractButton* sampleButton_ = nullptr;
    QWidget* sampleErrorBox_ = nullptr;
    WrappedText* sampleError_ = nullptr;
    QAbstractButton* tryAgain_ = nullptr;
    QAbstractButton* skipExplore_ = nullptr;
};
