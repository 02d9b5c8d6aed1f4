#pragma once

#include "UI/Tutorial/TutorialStep.h"

#include <QRectF>
#include <QWidget>

#include <chrono>
#include <map>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class TutorialAnchors;
class TutorialCard;
class UserSettings;

// The editor tour: the whole editor dimmed but for a rounded hole around the control the
// current tip is about, a glowing ring around the hole, and a card at the bottom centre
// with the tip, progress dots, Skip and Next. Return goes to the next tip (on the last
// one it ends the tour), Escape ends it; a click in the hole counts as Next and never
// reaches the control under it, a click anywhere else on the dimmed area does nothing.
//
// Ending the tour fades the overlay out and stores that it was completed; while that is
// stored the overlay shows nothing and takes no keys, however it came to be stored.
class TutorialOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* completedKey = "velnor.screen.editorTutorialCompleted";
    static constexpr std::chrono::milliseconds fadeOutDuration{250};
    static constexpr double holeRadius = 12;

    // The rectangle to light up for `step`: its anchor grown by 8 on every side when it is
    // wider and higher than 1, else 240 × 60 centred in the container (never at a
    // negative position).
    static QRectF currentRect(const std::map<TutorialStep, QRectF>& anchors, TutorialStep step, QSizeF containerSize);
    static bool isCompleted(const UserSettings* defaults);

    // Covers all of `host` and follows its size; `anchors` are in the host's coordinates.
    TutorialOverlay(const TutorialAnchors& anchors, UserSettings* defaults, QWidget& host);
    ~TutorialOverlay() override;

    TutorialStep currentStep() const { return step_; }
    // On screen and taking keys: not dismissed and not completed.
    bool isShown() const;
    // Where the hole is heading, and where it is drawn now (the spring moves it there).
    QRectF targetRect() const;
    QRectF holeRect() const { return hole_; }

    QWidget* card() const;
    QAbstractButton* nextButton() const;
    QAbstractButton* skipButton() const;
    QString counterText() const;
    // The overlay's opacity animation: the fade-in when shown, the fade-out when dismissed.
    QVariantAnimation* fade() const { return fade_; }

    // Fades the overlay in (the host's start of the tour).
    void fadeIn(const QEasingCurve& curve, std::chrono::milliseconds duration);
    void advance();
    void dismiss();

signals:
    // The overlay left the screen for good: faded out, or the completion was stored.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showStep();
    void moveHole(bool animated);
    void placeCard();
    void followCompletion();
    bool inHole(QPointF point) const;

    const TutorialAnchors& anchors_;
    UserSettings* defaults_;
    TutorialStep step_ = TutorialStep::importMedia;
    bool visible_ = true;
    bool pressedInHole_ = false;
    QRectF hole_;
    QVariantAnimation* spring_;
    QVariantAnimation* fade_;
    QGraphicsOpacityEffect* opacity_;
    TutorialCard* card_;
};
