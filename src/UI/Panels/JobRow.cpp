/*
 * Draws one export job and offers the one action its state allows. setJob() is the way in: it
 * announces a finished or failed job, stores the job in job_, refreshes the texts and the bar, and
 * calls showState() only when the kind of state has changed. Frequent progress updates therefore
 * leave the icon, its pulse and the button alone. The button stays connected to trailingAction(),
 * which reads job_ at the moment of the click to choose between revealing the file and cancelling.
 */
#include "UI/Panels/JobRow.h"

#include "App/RevealInFileManager.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Design/Brand.h"
#include "UI/Design/StyleKit.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Panels/ExportQueueButtons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using ExportQueueButtons::bodyGlyph;
using ExportQueueButtons::calloutGlyph;
using ExportQueueButtons::captionGlyph;

// The queue's strings are read as UTF-8.
QString jobRowUtf8(const std::string& value) { return QString::fromStdString(value); }

QColor jobRowRed() { return QColor(255, 69, 58); }
QColor jobRowGreen() { return QColor(50, 215, 75); }

// The progress of a running job as the whole percentage shown: cut toward zero, so
// 0.999 reads 99; a value that is not a number reads 0.
int renderingPercent(double progress)
{
    // Infinity also reads 0, not 100. The check must come before the cast, since clamp passes NaN
    // through and converting that to int is undefined.
    if (!std::isfinite(progress))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(progress, 0.0, 1.0) * 100));
}

// Picks the text by the state's type. The last branch takes every alternative not named before it,
// so a state added to the variant would read as cancelled until it gets its own branch.
QString statusLine(const ExportQueue::Job& job)
{
    const QString project = jobRowUtf8(job.bundleName);
    return std::visit(
        [&](const auto& state) -> QString {
            using State = std::decay_t<decltype(state)>;
            // arg() fills the lowest-numbered marker first, so the percentage takes %1 and the
            // project %2. With the project inserted last, a percent sign and digit in its name are
            // not taken for a marker.
            if constexpr (std::is_same_v<State, ExportQueue::JobState::Running>)
                return localizedText("export.queue.status.rendering").arg(renderingPercent(state.progress)).arg(project);
            else if constexpr (std::is_same_v<State, ExportQueue::JobState::Completed>)
                return localizedText("export.queue.status.finished").arg(project);
            else if constexpr (std::is_same_v<State, ExportQueue::JobState::Failed>)
                return localizedText("export.queue.status.failed").arg(project);
            else if constexpr (std::is_same_v<State, ExportQueue::JobState::Pending>)
                return localizedText("export.queue.status.waiting").arg(project);
            else
                return localizedText("export.queue.status.cancelled").arg(project);
        },
        job.state.value);
}

struct StatusSymbol {
    std::string_view name;
    QColor color;
};

// The case numbers are positions in the state variant, so they must follow the order of its
// alternatives. Reordering those would still compile but show the wrong symbols.
StatusSymbol statusSymbol(const ExportQueue::JobState& state)
{
    switch (state.value.index()) {
    case 0: return {"arrow.triangle.2.circlepath", Brand::primary()};
    case 1: return {"checkmark.circle.fill", jobRowGreen()};
    case 2: return {"exclamationmark.triangle.fill", jobRowRed()};
    case 3: return {"clock", whiteAt(0.55)};
    default: return {"xmark.circle.fill", whiteAt(0.45)};
    }
}

} // namespace

// Sets up only what is the same for every state. The row shows no job until the first setJob().
JobRow::JobRow(ExportQueue& queue, Announcer& announcer, QWidget* parent)
    : RoundedPanel({.fill = whiteAt(0.04), .radius = 8}, parent), queue_(&queue), announcer_(announcer)
{
    setObjectName(QStringLiteral("exportJobRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("jobIcon"));
    // A fixed size keeps the texts beside the icon from shifting when the symbol changes.
    icon_->setFixedSize(static_cast<int>(captionGlyph) + 2, static_cast<int>(captionGlyph) + 2);
    icon_->setAlignment(Qt::AlignCenter);
    line->addWidget(icon_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // Elided in the middle, so a long name keeps both its beginning and its end.
    name_ = new ElidedLabel(1, Qt::ElideMiddle, this);
    name_->setObjectName(QStringLiteral("jobName"));
    name_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold));
    texts->addWidget(name_);
    status_ = new ElidedLabel(1, Qt::ElideRight, this);
    status_->setObjectName(QStringLiteral("jobStatus"));
    status_->setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium));
    status_->setColor(whiteAt(0.5));
    texts->addWidget(status_);
    // The texts take all the spare width, which keeps the button at the right edge.
    line->addLayout(texts, 1);
    line->addSpacing(4);

    button_ = ExportQueueButtons::plainButton("jobButton", this);
    connect(button_, &QToolButton::clicked, this, [this] { trailingAction(); });
    line->addWidget(button_);
    column->addLayout(line);

    // The bar counts in thousandths, finer than the whole percentages of the status line, so it
    // moves more smoothly.
    progress_ = thinProgressBar(progressSteps, Brand::primary(), this);
    progress_->setObjectName(QStringLiteral("jobProgress"));
    column->addWidget(progress_);

    error_ = new ElidedLabel(2, Qt::ElideRight, this);
    error_->setObjectName(QStringLiteral("jobError"));
    error_->setFont(systemFont(TextRole::caption2));
    QColor red = jobRowRed();
    red.setAlphaF(0.85f);
    error_->setColor(red);
    column->addWidget(error_);

    // The icon takes ownership of the effect. The animation changes the effect's opacity and
    // leaves the pixmap untouched.
    pulse_ = new QGraphicsOpacityEffect(icon_);
    icon_->setGraphicsEffect(pulse_);
    pulseAnimation_ = new QPropertyAnimation(pulse_, "opacity", this);
    pulseAnimation_->setObjectName(QStringLiteral("jobPulse"));
    // One pulse goes from 1.0 down to 0.35 at 600 ms and back to 1.0 at 1200 ms. Equal ends make
    // the repeat seamless, and a loop count of -1 runs until showState() stops it.
    pulseAnimation_->setDuration(1200);
    pulseAnimation_->setKeyValueAt(0, 1.0);
    pulseAnimation_->setKeyValueAt(0.5, 0.35);
    pulseAnimation_->setKeyValueAt(1, 1.0);
    pulseAnimation_->setLoopCount(-1);
}

void JobRow::setJob(const ExportQueue::Job& job)
{
    // Compares the kind of state, not its contents: going from 10 to 20 percent is no change. It
    // must be worked out before job_ is overwritten below.
    const bool stateChanged = !drawn_ || job.state.value.index() != job_.state.value.index();
    // The first draw is silent, so a job that had already finished when its row was made is not
    // announced.
    if (drawn_ && stateChanged) {
        const QString name = jobRowUtf8(job.displayName);
        if (std::holds_alternative<ExportQueue::JobState::Completed>(job.state.value))
            announcer_.announce(localizedText("export.queue.announce.completed").arg(name));
        else if (std::holds_alternative<ExportQueue::JobState::Failed>(job.state.value))
            announcer_.announce(localizedText("export.queue.announce.failed").arg(name));
    }
    // showState() reads job_ and not the argument, so the job has to be stored before that call.
    job_ = job;
    drawn_ = true;

    name_->setText(jobRowUtf8(job.displayName));
    status_->setText(statusLine(job));
    if (stateChanged)
        showState();
    // Outside the running state the bar keeps its last value, which does no harm because
    // showState() hides it. A progress of 0.25 sets 250 of 1000 steps.
    if (const auto* running = std::get_if<ExportQueue::JobState::Running>(&job.state.value))
        progress_->setValue(std::isfinite(running->progress)
                                ? static_cast<int>(std::clamp(running->progress, 0.0, 1.0) * progressSteps)
                                : 0);
}

// Redraws everything that depends on the kind of state. The row is reused as its job moves on, so
// each branch must also undo what an earlier state left behind.
void JobRow::showState()
{
    const StatusSymbol symbol = statusSymbol(job_.state);
    icon_->setPixmap(Symbols::pixmap(symbol.name, captionGlyph, symbol.color, devicePixelRatioF()));
    // Keeps the symbol's name readable on the label, since a pixmap cannot tell it. The length is
    // passed because a string_view need not end in a null character.
    icon_->setProperty("symbol", QString::fromUtf8(symbol.name.data(), static_cast<qsizetype>(symbol.name.size())));
    const bool running = std::holds_alternative<ExportQueue::JobState::Running>(job_.state.value);
    if (running) {
        pulseAnimation_->start();
    } else {
        // Stopping leaves the opacity wherever the pulse was, perhaps near 0.35, so it is set back
        // to full.
        pulseAnimation_->stop();
        pulse_->setOpacity(1.0);
    }
    progress_->setVisible(running);

    const auto* failed = std::get_if<ExportQueue::JobState::Failed>(&job_.state.value);
    // A failure without a message hides the label, so it takes no space in the row.
    error_->setText(failed ? jobRowUtf8(failed->message) : QString());
    error_->setVisible(failed && !failed->message.empty());

    const QString name = jobRowUtf8(job_.displayName);
    // The object name follows the action: jobCancel or jobReveal, and the plain name while the
    // button is hidden.
    button_->setObjectName(QStringLiteral("jobButton"));
    if (running || std::holds_alternative<ExportQueue::JobState::Pending>(job_.state.value)) {
        ExportQueueButtons::setSymbol(*button_, "xmark.circle", calloutGlyph, whiteAt(0.55));
        button_->setObjectName(QStringLiteral("jobCancel"));
        // The cancel button has no tooltip, so any earlier one is cleared.
        button_->setToolTip(QString());
        button_->setAccessibleName(localizedText("export.queue.cancelJob").arg(name));
        button_->setAccessibleDescription(localizedText("export.queue.cancelJob.hint"));
        button_->show();
    } else if (std::holds_alternative<ExportQueue::JobState::Completed>(job_.state.value)) {
        ExportQueueButtons::setSymbol(*button_, "folder", bodyGlyph, whiteAt(0.7));
        button_->setObjectName(QStringLiteral("jobReveal"));
        button_->setToolTip(localizedText("export.queue.reveal"));
        button_->setAccessibleName(localizedText("export.queue.revealJob").arg(name));
        button_->setAccessibleDescription(localizedText("export.queue.reveal.hint"));
        button_->show();
    } else {
        // Failed and cancelled jobs have nothing left to cancel or reveal.
        button_->hide();
    }
}

// With the queue gone the click does nothing, not even reveal a finished file.
void JobRow::trailingAction()
{
    if (!queue_)
        return;
    // The state is checked again here because the same click handler serves both actions; a failed
    // or cancelled job falls through both tests.
    if (const auto* completed = std::get_if<ExportQueue::JobState::Completed>(&job_.state.value))
        revealInFileManager(completed->file);
    else if (!job_.state.isFinished())
        queue_->cancel(job_.id);
}
