/*
 * Paints a round button for the export queue: a ring, an arc for the running job's progress, an
 * icon and a badge with the number of jobs running or pending. When the queue's jobs change,
 * follow() builds a new model from the list and compares it with the last one; an equal model
 * causes no work. Painting takes what to show from model_ and the arc's length from
 * shownProgress_, which the animation moves towards the model's progress.
 */
#include "UI/Editor/ExportQueueIndicator.h"

#include "App/ExportQueueController.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

ExportQueueIndicatorModel ExportQueueIndicatorModel::of(const std::vector<ExportQueue::Job>& jobs)
{
    ExportQueueIndicatorModel model;
    const std::optional<ExportQueue::Job> running = ExportQueue::runningJob(jobs);
    // Two pending jobs and one running at 0.4 give a count of 3 and a progress of 0.4. With none
    // running, the progress stays empty, which is not the same as 0.
    model.activeCount = ExportQueue::pendingCount(jobs) + (running ? 1 : 0);
    // std::get throws on any other state, so this relies on runningJob returning a job whose state
    // is Running.
    if (running)
        model.runningProgress = std::get<ExportQueue::JobState::Running>(running->state.value).progress;
    return model;
}

QString ExportQueueIndicatorModel::helpText() const
{
    if (activeCount == 0)
        return localizedText("editor.exportQueue.help.empty");
    return localizedText("editor.exportQueue.help.active").arg(activeCount);
}

std::optional<double> ExportQueueIndicatorModel::arcDegrees() const
{
    if (!runningProgress)
        return std::nullopt;
    // A progress of 0.25 gives 90 degrees; 1.2 is held at 360.
    return std::clamp(*runningProgress, 0.0, 1.0) * 360;
}

ExportQueueIndicator::ExportQueueIndicator(ExportQueue& queue, ExportQueueController* controller, QWidget* parent)
    : QAbstractButton(parent), queue_(&queue), progressAnimation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ExportQueueIndicator"));
    setFixedSize(frameSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(localizedText("editor.exportQueue.exportQueue", "Export queue"));
    progressAnimation_->setDuration(200);
    progressAnimation_->setEasingCurve(QEasingCurve::Linear);
    connect(progressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownProgress_ = value.toDouble();
        update();
    });
    connect(&queue, &ExportQueue::jobsChanged, this, &ExportQueueIndicator::follow);
    // The controller's own queue, which the root state linked; the panel outlives this.
    connect(this, &QAbstractButton::clicked, this, [controller] {
        // Without a controller a click does nothing.
        if (controller != nullptr)
            controller->indicatorClicked();
    });
    // The first state is taken over without animation, so a button made in the middle of an export
    // shows its progress at once.
    model_ = ExportQueueIndicatorModel::of(queue.jobs());
    shownProgress_ = model_.runningProgress.value_or(0);
    setToolTip(model_.helpText());
}

void ExportQueueIndicator::follow()
{
    if (!queue_)
        return;
    const ExportQueueIndicatorModel now = ExportQueueIndicatorModel::of(queue_->jobs());
    if (now == model_)
        return;
    // Compared before model_ is overwritten below.
    const bool helpChanged = now.helpText() != model_.helpText();
    progressAnimation_->stop();
    // Animates just from one running state to another, starting at what is on screen: if the arc
    // has reached 0.35 on its way to 0.4 when 0.5 arrives, it goes on from 0.35 without a jump.
    // When a run starts or ends, the value is set directly.
    if (model_.runningProgress && now.runningProgress) {
        progressAnimation_->setStartValue(shownProgress_);
        progressAnimation_->setEndValue(*now.runningProgress);
        progressAnimation_->start();
    } else {
        shownProgress_ = now.runningProgress.value_or(0);
    }
    model_ = now;
    // The text depends on the count alone, so mere progress does not make a screen reader speak.
    if (helpChanged) {
        setToolTip(model_.helpText());
        announceAccessibleValue(*this);
    }
    update();
}

void ExportQueueIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF ring(centre.x() - 13, centre.y() - 13, 26, 26);

    QPen base(QColor(255, 255, 255, qRound(0.18 * 255)), 1.5, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(base);
    painter.drawEllipse(ring);

    // At zero the plain ring shows, with no arc.
    if (model_.runningProgress && shownProgress_ > 0) {
        QPen arc(Brand::primary(), 2, Qt::SolidLine, Qt::RoundCap);
        // drawArc counts in sixteenths of a degree: a progress of 0.25 spans -1440, a quarter turn
        // clockwise.
        painter.setPen(arc);
        // From the top, clockwise (Qt's angles run counter-clockwise from three o'clock).
        painter.drawArc(ring, 90 * 16, -qRound(std::clamp(shownProgress_, 0.0, 1.0) * 360 * 16));
    }

    const double iconSize = 13;
    QColor iconColor = Qt::white;
    iconColor.setAlphaF(0.85f);
    painter.drawPixmap(QPointF(centre.x() - iconSize / 2, centre.y() - iconSize / 2),
                       Symbols::pixmap("tray.and.arrow.up", iconSize, iconColor, devicePixelRatioF()));

    if (model_.activeCount < 1)
        return;
    const QFont font = systemFont(TextRole::caption2, FontDesign::rounded, QFont::Bold);
    const QFontMetricsF metrics(font);
    const QString count = QString::number(model_.activeCount);
    // The width never falls below the height, so a single digit gets a round badge: text 6 wide
    // and 13 high gives 15 by 15, while text 14 wide gives 22 by 15.
    const QSizeF badge(std::max(metrics.horizontalAdvance(count) + 8, metrics.height() + 2), metrics.height() + 2);
    // On the ring's upper right, pulled inside the frame where it would leave it.
    QPointF badgeCentre = centre + QPointF(11, -11);
    // The centre moves left or down just far enough for the badge's edge to meet the frame's.
    badgeCentre.setX(std::min(badgeCentre.x(), width() - badge.width() / 2));
    badgeCentre.setY(std::max(badgeCentre.y(), badge.height() / 2));
    const QRectF plate(badgeCentre - QPointF(badge.width() / 2, badge.height() / 2), badge);
    QPainterPath capsule;
    // A radius of half the height makes both ends half circles.
    capsule.addRoundedRect(plate, plate.height() / 2, plate.height() / 2);
    painter.fillPath(capsule, Brand::destructive());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, count);
}
