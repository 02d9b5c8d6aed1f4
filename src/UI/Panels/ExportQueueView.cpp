/*
 * Builds the panel's widget tree once in the constructor, then keeps it in step through two slots:
 * refresh() on the queue's jobsChanged and refreshPin() on the controller's isPinnedChanged.
 * Clicks only call the queue or the controller; the view redraws when their signals come back.
 * refresh() matches jobs to existing rows by id, so a row outlives a redraw and can compare its
 * job's old state with the new one. The queue is watched through a QPointer and may go away first,
 * while the controller is a plain reference and must stay valid as long as the view is in use.
 */
#include "UI/Controls/RoundedPanel.h"
#include "UI/Panels/ExportQueueView.h"

#include "App/RevealInFileManager.h"
#include "Export/ExportQueue.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Panels/ExportQueueButtons.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "UI/Panels/JobRow.h"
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

using ExportQueueButtons::bodyGlyph;
using ExportQueueButtons::captionGlyph;

}   // namespace

ExportQueueView::ExportQueueView(ExportQueue& queue, ExportQueuePanelController& controller, Announcer& announcer,
                                 QWidget* parent)
    : QWidget(parent), queue_(&queue), controller_(controller), announcer_(announcer)
{
    setObjectName(QStringLiteral("exportQueueView"));
    // As tall as the panel: cut shorter where the window leaves less room, the list scrolls.
    setFixedWidth(panelWidth);
    setMaximumHeight(panelHeight);
    setAutoFillBackground(true);
    // Auto-fill paints with the palette's Window role, so the surface colour has to be set there
    // to show behind the header and the list.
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
    // Created empty; refresh() writes the text and hides the label while no job is active.
    count_ = textLabel(QString(), systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.55), header);
    count_->setObjectName(QStringLiteral("exportQueueCount"));
    headerRow->addWidget(count_);
    headerRow->addStretch(1);

    // Only the description is fixed here. Symbol, tooltip and accessible name depend on the pin
    // state and come from refreshPin().
    pin_ = ExportQueueButtons::plainButton("exportQueuePin", header);
    pin_->setAccessibleDescription(localizedText("export.queue.pin.hint"));
    connect(pin_, &QToolButton::clicked, &controller_, &ExportQueuePanelController::togglePin);
    headerRow->addWidget(pin_);

    clear_ = ExportQueueButtons::plainButton("exportQueueClear", header);
    ExportQueueButtons::setSymbol(*clear_, "tray", captionGlyph, whiteAt(0.55));
    clear_->setToolTip(localizedText("export.queue.clear"));
    clear_->setAccessibleName(localizedText("export.queue.clear"));
    clear_->setAccessibleDescription(localizedText("export.queue.clear.hint"));
    // The queue may be destroyed before the view; the QPointer is then null and the click does
    // nothing.
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (queue_)
            queue_->clearFinished();
    });
    headerRow->addWidget(clear_);

    auto* close = ExportQueueButtons::plainButton("exportQueueClose", header);
    ExportQueueButtons::setSymbol(*close, "xmark.circle.fill", bodyGlyph, whiteAt(0.4));
    close->setAccessibleName(localizedText("export.queue.close"));
    close->setAccessibleDescription(localizedText("export.queue.close.hint"));
    // The arguments are animated and force, in that order.
    connect(close, &QToolButton::clicked, this, [this] { controller_.hide(true, true); });
    headerRow->addWidget(close);
    column->addWidget(header);

    column->addWidget(hairlineDivider(this));

    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("exportJobList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The content widget follows the viewport's width, so rows fit it and the horizontal scroll
    // bar can stay off.
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(list_);
    content->setAutoFillBackground(false);
    // refresh() takes the parent for new rows from this layout, so it must already be installed on
    // the content widget.
    rowsLayout_ = new QVBoxLayout(content);
    rowsLayout_->setContentsMargins(12, 12, 12, 12);
    rowsLayout_->setSpacing(8);
    rowsLayout_->addStretch(1);
    list_->setWidget(content);
    list_->viewport()->setAutoFillBackground(false);
    // The list and the empty state have the same stretch, and refresh() shows exactly one of them,
    // so the visible one takes all the height below the divider.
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

    // The signals report only later changes, so both slots are also called once by hand to draw
    // the present state. This has to come last, since they use the widgets made above.
    connect(&queue, &ExportQueue::jobsChanged, this, &ExportQueueView::refresh);
    connect(&controller_, &ExportQueuePanelController::isPinnedChanged, this, &ExportQueueView::refreshPin);
    refreshPin();
    refresh();
}

// The rows and other widgets are freed by Qt's parent ownership; rows_ holds plain pointers and
// deletes nothing itself.
ExportQueueView::~ExportQueueView() = default;

// Reads the layout rather than rows_, because the map is sorted by id and not by queue position.
// The closing stretch is an item without a widget and is skipped: two jobs make three items and
// two results.
QList<QWidget*> ExportQueueView::rows() const
{
    QList<QWidget*> result;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (QWidget* row = rowsLayout_->itemAt(i)->widget())
            result << row;
    }
    return result;
}

// The tooltip and accessible name tell what a click will do, so a pinned panel offers to unpin,
// while the symbol and its colour show the present state.
void ExportQueueView::refreshPin()
{
    const bool pinned = controller_.isPinned();
    ExportQueueButtons::setSymbol(*pin_, pinned ? "pin.fill" : "pin", captionGlyph, pinned ? Brand::primary() : whiteAt(0.55));
    const QString label = localizedText(pinned ? "export.queue.unpin" : "export.queue.pin");
    pin_->setToolTip(label);
    pin_->setAccessibleName(label);
}

// Rebuilds the order of the rows but not the rows themselves. With no jobs, the clear button is
// disabled and the empty state replaces the list.
void ExportQueueView::refresh()
{
    if (!queue_)
        return;
    const std::vector<ExportQueue::Job>& jobs = queue_->jobs();
    // The running job is added to the pending ones: two waiting and one rendering give 3.
    const int active = queue_->pendingCount() + (queue_->runningJob() ? 1 : 0);
    count_->setText(localizedText("export.queue.activeCount").arg(active));
    count_->setVisible(active > 0);
    clear_->setEnabled(std::any_of(jobs.begin(), jobs.end(), [](const ExportQueue::Job& job) { return job.state.isFinished(); }));

    // Rows still needed move from rows_ to kept, so whatever remains in rows_ afterwards belongs
    // to jobs that left the queue. This relies on job ids being unique.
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
    // Deleting a row widget also takes it out of the layout, so the layout holds no deleted row
    // when it is emptied below. The map's dangling pointers go with the assignment that follows.
    for (auto& [id, row] : rows_)
        delete row;
    rows_ = std::move(kept);

    // Rows in queue order, then the stretch that keeps them at the top.
    while (QLayoutItem* item = rowsLayout_->takeAt(0))
        delete item;   // a row widget stays; only its slot in the layout goes
    // at() finds a row for each job because the loop above stored one under every id.
    for (const ExportQueue::Job& job : jobs)
        rowsLayout_->addWidget(rows_.at(job.id));
    rowsLayout_->addStretch(1);

    list_->setVisible(!jobs.empty());
    emptyState_->setVisible(jobs.empty());
}
