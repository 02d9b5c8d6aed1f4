/*
 * Draws the row of capsules and animates the hand-over between two of them. setCurrent records the
 * old and new index and restarts one 0-to-1 animation, whose ticks only ask for a repaint;
 * paintEvent works out the widths and opacities from that progress.
 */
#include "UI/Tutorial/ProgressDots.h"

#include "UI/Design/StyleKit.h"
#include "UI/Tutorial/TutorialStep.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

ProgressDots::ProgressDots(QWidget* parent) : QWidget(parent), change_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("TutorialDots"));
    // One wide capsule, then a gap and a narrow one for each other step: 16 + 4 × 12 = 64 pixels
    // for five steps.
    setFixedSize(static_cast<int>(wide + (Tutorial::allSteps.size() - 1) * (narrow + gap)), 4);
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    change_->setDuration(180);
    change_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(change_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressDots::setCurrent(int index)
{
    if (index == current_)
        return;
    previous_ = current_;
    current_ = index;
    change_->stop();
    change_->start();
}

void ProgressDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = change_->state() == QAbstractAnimation::Running ? change_->currentValue().toDouble() : 1.0;
    double x = 0;
    for (int i = 0; i < static_cast<int>(Tutorial::allSteps.size()); ++i) {
        const double was = i == previous_ ? 1 : 0;
        const double now = i == current_ ? 1 : 0;
        // At t = 0.25 the old capsule is 13.5 wide and the new one 8.5. The two still add up to
        // 22, so the row keeps its length.
        const double lit = was + (now - was) * t;
        const double width = narrow + (wide - narrow) * lit;
        painter.fillPath(roundedRectPath(QRectF(x, 0, width, 4), 2), whiteAt(0.22 + (0.9 - 0.22) * lit));
        x += width + gap;
    }
}
