#include "UI/Controls/RoundedPanel.h"
#include "UI/Panels/ExportQueueView.h"

#include "App/RevealInFileManager.h"
#include "Export/ExportQueue.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "UI/Panels/PanelHeader.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

QString utf8(const std::string& value) { return QString::fromStdString(value); }

QColor systemRed() { return QColor(255, 69, 58); }
QColor systemGreen() { return QColor(50, 215, 75); }

// Glyph sizes of the text styles the symbols take their size from.
constexpr double captionGlyph = 12;
constexpr double calloutGlyph = 14;
constexpr double bodyGlyph = 16;

QToolButton* plainButton(const char* objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    return button;
}

void setSymbol(QToolButton& button, std::string_view symbol, double size, const QColor& color)
{
    button.setIcon(QIcon(Symbols::pixmap(symbol, size, color, button.devicePixelRatioF())));
    button.setIconSize(QSize(static_cast<int>(size), static_cast<int>(size)));
    button.setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}

// The progress of a running job as the whole percentage shown: cut toward zero, so
// 0.999 reads 99; a value that is not a number reads 0.
int renderingPercent(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(progress, 0.0, 1.0) * 100));
}

QString statusLine(const ExportQueue::Job& job)
{
    const QString project = utf8(job.bundleName);
    return std::visit(
        [&](const auto& state) -> QString {
            using State = std::decay_t<decltype(state)>;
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

StatusSymbol statusSymbol(const ExportQueue::JobState& state)
{
    switch (state.value.index()) {
    case 0: return {"arrow.triangle.2.circlepath", Brand::primary()};
    case 1: return {"checkmark.circle.fill", systemGreen()};
    case 2: return {"exclamationmark.triangle.fill", systemRed()};
    case 3: return {"clock", whiteAt(0.55)};
    default: return {"xmark.circle.fill", whiteAt(0.45)};
    }
}

}   // namespace

// One job: status symbol, name and status line, cancel or reveal, a progress bar while it
// renders, the failure message. Announces the job's completion or failure when it
// changes to that state after the row was first drawn.
class JobRow final : public RoundedPanel {
public:
    JobRow(ExportQueue& queue, Announcer& announcer, QWidget* parent)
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
        icon_->setFixedSize(static_cast<int>(captionGlyph) + 2, static_cast<int>(captionGlyph) + 2);
        icon_->setAlignment(Qt::AlignCenter);
        line->addWidget(icon_);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        name_ = new ElidedLabel(1, Qt::ElideMiddle, this);
        name_->setObjectName(QStringLiteral("jobName"));
        name_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold));
        texts->addWidget(name_);
        status_ = new ElidedLabel(1, Qt::ElideRight, this);
        status_->setObjectName(QStringLiteral("jobStatus"));
        status_->setFont(systemFont(TextRole::caption2, FontDesign::standard, QFont::Medium));
        status_->setColor(whiteAt(0.5));
        texts->addWidget(status_);
        line->addLayout(texts, 1);
        line->addSpacing(4);

        button_ = plainButton("jobButton", this);
        connect(button_, &QToolButton::clicked, this, [this] { trailingAction(); });
        line->addWidget(button_);
        column->addLayout(line);

        progress_ = thinProgressBar(progressSteps, Brand::primary(), this);
        progress_->setObjectName(QStringLiteral("jobProgress"));
        column->addWidget(progress_);

        error_ = new ElidedLabel(2, Qt::ElideRight, this);
        error_->setObjectName(QStringLiteral("jobError"));
        error_->setFont(systemFont(TextRole::caption2));
        QColor red = systemRed();
        red.setAlphaF(0.85f);
        error_->setColor(red);
        column->addWidget(error_);

        pulse_ = new QGraphicsOpacityEffect(icon_);
        icon_->setGraphicsEffect(pulse_);
        pulseAnimation_ = new QPropertyAnimation(pulse_, "opacity", this);
        pulseAnimation_->setObjectName(QStringLiteral("jobPulse"));
        pulseAnimation_->setDuration(1200);
        pulseAnimation_->setKeyValueAt(0, 1.0);
        pulseAnimation_->setKeyValueAt(0.5, 0.35);
        pulseAnimation_->setKeyValueAt(1, 1.0);
        pulseAnimation_->setLoopCount(-1);
    }

    void setJob(const ExportQueue::Job& job)
    {
        const bool stateChanged = !drawn_ || job.state.value.index() != job_.state.value.index();
        if (drawn_ && stateChanged) {
            const QString name = utf8(job.displayName);
            if (std::holds_alternative<ExportQueue::JobState::Completed>(job.state.value))
                announcer_.announce(localizedText("export.queue.announce.completed").arg(name));
            else if (std::holds_alternative<ExportQueue::JobState::Failed>(job.state.value))
                announcer_.announce(localizedText("export.queue.announce.failed").arg(name));
        }
        job_ = job;
        drawn_ = true;

        name_->setText(utf8(job.displayName));
        status_->setText(statusLine(job));
        if (stateChanged)
            showState();
        if (const auto* running = std::get_if<ExportQueue::JobState::Running>(&job.state.value))
            progress_->setValue(std::isfinite(running->progress)
                                    ? static_cast<int>(std::clamp(running->progress, 0.0, 1.0) * progressSteps)
                                    : 0);
    }

private:
    static constexpr int progressSteps = 1000;

    void showState()
    {
        const StatusSymbol symbol = statusSymbol(job_.state);
        icon_->setPixmap(Symbols::pixmap(symbol.name, captionGlyph, symbol.color, devicePixelRatioF()));
        icon_->setProperty("symbol", QString::fromUtf8(symbol.name.data(), static_cast<qsizetype>(symbol.name.size())));
        const bool running = std::holds_alternative<ExportQueue::JobState::Running>(job_.state.value);
        if (running) {
            pulseAnimation_->start();
        } else {
            pulseAnimation_->stop();
            pulse_->setOpacity(1.0);
        }
        progress_->setVisible(running);

        const auto* failed = std::get_if<ExportQueue::JobState::Failed>(&job_.state.value);
        error_->setText(failed ? utf8(failed->message) : QString());
        error_->setVisible(failed && !failed->message.empty());

        const QString name = utf8(job_.displayName);
        button_->setObjectName(QStringLiteral("jobButton"));
        if (running || std::holds_alternative<ExportQueue::JobState::Pending>(job_.state.value)) {
            setSymbol(*button_, "xmark.circle", calloutGlyph, whiteAt(0.55));
            button_->setObjectName(QStringLiteral("jobCancel"));
            button_->setToolTip(QString());
            button_->setAccessibleName(localizedText("export.queue.cancelJob").arg(name));
            button_->setAccessibleDescription(localizedText("export.queue.cancelJob.hint"));
            button_->show();
        } else if (std::holds_alternative<ExportQueue::JobState::Completed>(job_.state.value)) {
            setSymbol(*button_, "folder", bodyGlyph, whiteAt(0.7));
            button_->setObjectName(QStringLiteral("jobReveal"));
            button_->setToolTip(localizedText("export.queue.reveal"));
            button_->setAccessibleName(localizedText("export.queue.revealJob").arg(name));
            button_->setAccessibleDescription(localizedText("export.queue.reveal.hint"));
            button_->show();
        } else {
            button_->hide();
        }
    }

    void trailingAction()
    {
        if (!queue_)
            return;
        if (const auto* completed = std::get_if<ExportQueue::JobState::Completed>(&job_.state.value))
            revealInFileManager(completed->file);
        else if (!job_.state.isFinished())
            queue_->cancel(job_.id);
    }

    QPointer<ExportQueue> queue_;
    Announcer& announcer_;
    ExportQueue::Job job_;
    bool drawn_ = false;
    QLabel* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QToolButton* button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    ElidedLabel* error_ = nullptr;
    QGraphicsOpacityEffect* pulse_ = nullptr;
    QPropertyAnimation* pulseAnimation_ = nullptr;
};

ExportQueueView::ExportQueueView(ExportQueue& queue, ExportQueuePanelController& controller, Announcer& announcer,
                                 QWidget* parent)
    : QWidget(parent), queue_(&queue), controller_(controller), announcer_(announcer)
{
    setObjectName(QStringLiteral("exportQueueView"));
    // As tall as the panel: cut shorter where the window leaves less room, the list scrolls.
    setFixedWidth(panelWidth);
    setMaximumHeight(panelHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::surface());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new PanelHeader(this);
    header->setObjectName(QStringLiteral("exportQueueHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    headerRow->setSpacing(8);
    const QFont headline = systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(Symbols::pixmap("square.and.arrow.up.on.square.fill", bodyGlyph, Brand::primary(), devicePixelRatioF()));
    headerRow->addWidget(symbol);
    auto* title = textLabel(localizedText("export.queue.title"), headline, Qt::white, header);
    title->setObjectName(QStringLiteral("exportQueueTitle"));
    title->setAccessibleName(title->text());
    headerRow->addWidget(title);
    count_ = textLabel(QString(), systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.55), header);
    count_->setObjectName(QStringLiteral("exportQueueCount"));
    headerRow->addWidget(count_);
    headerRow->addStretch(1);

    pin_ = plainButton("exportQueuePin", header);
    pin_->setAccessibleDescription(localizedText("export.queue.pin.hint"));
    connect(pin_, &QToolButton::clicked, &controller_, &ExportQueuePanelController::togglePin);
    headerRow->addWidget(pin_);

    clear_ = plainButton("exportQueueClear", header);
    setSymbol(*clear_, "tray", captionGlyph, whiteAt(0.55));
    clear_->setToolTip(localizedText("export.queue.clear"));
    clear_->setAccessibleName(localizedText("export.queue.clear"));
    clear_->setAccessibleDescription(localizedText("export.queue.clear.hint"));
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (queue_)
            queue_->clearFinished();
    });
    headerRow->addWidget(clear_);

    auto* close = plainButton("exportQueueClose", header);
    setSymbol(*close, "xmark.circle.fill", bodyGlyph, whiteAt(0.4));
    close->setAccessibleName(localizedText("export.queue.close"));
    close->setAccessibleDescription(localizedText("export.queue.close.hint"));
    connect(close, &QToolButton::clicked, this, [this] { controller_.hide(true, true); });
    headerRow->addWidget(close);
    column->addWidget(header);

    column->addWidget(hairlineDivider(this));

    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("exportJobList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(list_);
    content->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(content);
    rowsLayout_->setContentsMargins(12, 12, 12, 12);
    rowsLayout_->setSpacing(8);
    rowsLayout_->addStretch(1);
    list_->setWidget(content);
    list_->viewport()->setAutoFillBackground(false);
    column->addWidget(list_, 1);

    emptyState_ = new QWidget(this);
    emptyState_->setObjectName(QStringLiteral("exportQueueEmpty"));
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto* tray = new QLabel(emptyState_);
    tray->setPixmap(Symbols::pixmap("tray.fill", 30, whiteAt(0.18), devicePixelRatioF()));
    tray->setAlignment(Qt::AlignCenter);
    empty->addWidget(tray);
    auto* emptyTitle = textLabel(localizedText("export.queue.empty"), systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold),
                                 whiteAt(0.55), emptyState_);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    auto* emptyHint = textLabel(localizedText("export.queue.empty.hint"), systemFont(TextRole::caption), whiteAt(0.35), emptyState_);
    emptyHint->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyHint);
    empty->addStretch(1);
    column->addWidget(emptyState_, 1);

    connect(&queue, &ExportQueue::jobsChanged, this, &ExportQueueView::refresh);
    connect(&controller_, &ExportQueuePanelController::isPinnedChanged, this, &ExportQueueView::refreshPin);
    refreshPin();
    refresh();
}

ExportQueueView::~ExportQueueView() = default;

QList<QWidget*> ExportQueueView::rows() const
{
    QList<QWidget*> result;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (QWidget* row = rowsLayout_->itemAt(i)->widget())
            result << row;
    }
    return result;
}

void ExportQueueView::refreshPin()
{
    const bool pinned = controller_.isPinned();
    setSymbol(*pin_, pinned ? "pin.fill" : "pin", captionGlyph, pinned ? Brand::primary() : whiteAt(0.55));
    const QString label = localizedText(pinned ? "export.queue.unpin" : "export.queue.pin");
    pin_->setToolTip(label);
    pin_->setAccessibleName(label);
}

void ExportQueueView::refresh()
{
    if (!queue_)
        return;
    const std::vector<ExportQueue::Job>& jobs = queue_->jobs();
    const int active = queue_->pendingCount() + (queue_->runningJob() ? 1 : 0);
    count_->setText(localizedText("export.queue.activeCount").arg(active));
    count_->setVisible(active > 0);
    clear_->setEnabled(std::any_of(jobs.begin(), jobs.end(), [](const ExportQueue::Job& job) { return job.state.isFinished(); }));

    std::map<QUuid, JobRow*> kept;
    for (const ExportQueue::Job& job : jobs) {
        JobRow* row = nullptr;
        if (auto found = rows_.find(job.id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            row = new JobRow(*queue_, announcer_, rowsLayout_->parentWidget());
        }
        row->setJob(job);
        kept.emplace(job.id, row);
    }
    for (auto& [id, row] : rows_)
        delete row;
    rows_ = std::move(kept);

    // Rows in queue order, then the stretch that keeps them at the top.
    while (QLayoutItem* item = rowsLayout_->takeAt(0))
        delete item;   // a row widget stays; only its slot in the layout goes
    for (const ExportQueue::Job& job : jobs)
        rowsLayout_->addWidget(rows_.at(job.id));
    rowsLayout_->addStretch(1);

    list_->setVisible(!jobs.empty());
    emptyState_->setVisible(jobs.empty());
}
