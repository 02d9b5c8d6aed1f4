/*
 * A window-modal dialog that lists a project's saved versions, previews the chosen one and can put
 * it back as the current state. The constructor builds the panes and then calls reload, which
 * remembers the current bundle, lists its versions and selects the first. From there each
 * selection change runs updatePreview, which loads the version, and showPreview, which displays
 * the project, an error or a prompt. The loaded project is kept, and restoreSelected hands exactly
 * that one to the session.
 */
#include "UI/Sheets/VersionHistoryView.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "Platform/Locale/DateTexts.h"
#include "UI/Design/Brand.h"
#include "UI/Design/DarkAppearance.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Sheets/VersionEmptyState.h"
#include "UI/Controls/WrappedText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QColor secondaryColor()
{
    return darkPalette().color(QPalette::PlaceholderText);
}

// "%1 clip%2" with the count, and "s" unless the count is exactly 1.
QString countedText(std::string_view key, qsizetype count)
{
    // The two arg calls fill the lowest marker left in turn, so the count goes into %1 and the
    // ending into %2; a count of 0 also takes the "s".
    return localizedText(key).arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// Uses the system clock; the other constructor takes any clock, which fixes the moment the
// relative times are measured from.
VersionHistoryView::VersionHistoryView(AppState& state, QWidget* parent)
    : VersionHistoryView(state, [] { return std::chrono::system_clock::now(); }, parent)
{
}

VersionHistoryView::VersionHistoryView(AppState& state, Clock now, QWidget* parent)
    : QDialog(parent), state_(state), now_(std::move(now))
{
    setObjectName(QStringLiteral("VersionHistoryView"));
    setWindowTitle(localizedText("sheet.versions.versionHistory"));
    setWindowModality(Qt::WindowModal);
    setPalette(darkPalette());
    setMinimumSize(minimumSheetWidth, minimumSheetHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(hairlineDivider(this, 0.08));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("versionSplit"));
    // Without this a pane could be dragged down to nothing despite its minimum width.
    split->setChildrenCollapsible(false);
    split->addWidget(makeListPane());
    split->addWidget(makeDetailPane());
    // Only the detail pane has a stretch factor, so it takes the extra width when the dialog
    // grows.
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    column->addWidget(hairlineDivider(this, 0.08));
    column->addWidget(makeFooter());

    // Must come last: it writes to the list, the count label, the detail pane and the Restore
    // button, which the make functions above create.
    reload();
}

QWidget* VersionHistoryView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SheetDecoration("clock.arrow.circlepath", 22, Brand::primary(), header), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(localizedText("sheet.versions.versionHistory"), systemFont(TextRole::headline), Qt::white, header));
    titles->addWidget(textLabel(localizedText("sheet.versions.limitNote")
                                       .arg(static_cast<qulonglong>(ProjectBundle::maxVersions)),
                                   systemFont(TextRole::subheadline), secondaryColor(), header));
    row->addLayout(titles);
    row->addStretch(1);
    return header;
}

QWidget* VersionHistoryView::makeListPane()
{
    listPane_ = new QStackedWidget(this);
    listPane_->setMinimumWidth(listMinimumWidth);
    listEmpty_ = new VersionEmptyState(QStringLiteral("versionListEmpty"), listPane_);
    listEmpty_->show(localizedText("sheet.versions.noSavedVersionsYet"), "tray", localizedText("sheet.versions.makeEditStartHistory"));
    list_ = new QListWidget(listPane_);
    list_->setObjectName(QStringLiteral("versionList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSpacing(2);
    // Runs for mouse and keyboard alike, as both move the current item. A null item means that no
    // row is current; the selection and preview then stay as they are.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item)
            return;
        selection_ = std::filesystem::path(item->data(Qt::UserRole).toString().toStdString());
        updatePreview();
    });
    listPane_->addWidget(listEmpty_);
    listPane_->addWidget(list_);
    return listPane_;
}

QWidget* VersionHistoryView::makeDetailPane()
{
    detailPane_ = new QStackedWidget(this);
    detailPane_->setMinimumWidth(detailMinimumWidth);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    name_ = new WrappedText({}, systemFont(TextRole::title3, FontDesign::standard, QFont::DemiBold), Qt::white, 0,
                            WrappedText::Role::heading, content);
    name_->setObjectName(QStringLiteral("versionName"));
    column->addWidget(name_);
    auto* summary = new QVBoxLayout;
    summary->setSpacing(4);
    // One line for each entry of diffSummary. showPreview indexes summary_ by the entry's
    // position, so an entry added there needs another line here, or the access runs past the end.
    for (int i = 0; i < 3; ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* symbol = new QLabel(content);
        line->addWidget(symbol);
        QLabel* text = textLabel({}, systemFont(TextRole::callout), secondaryColor(), content);
        text->setObjectName(QStringLiteral("versionSummary"));
        line->addWidget(text, 1);
        summary->addLayout(line);
        summary_.push_back({symbol, text});
    }
    column->addLayout(summary);
    notesDivider_ = hairlineDivider(content, 0.08);
    column->addWidget(notesDivider_);
    notesHeading_ = textLabel(localizedText("sheet.versions.notes"), systemFont(TextRole::subheadline, FontDesign::standard, QFont::Medium),
                                 Qt::white, content);
    notesHeading_->setObjectName(QStringLiteral("versionNotesHeading"));
    column->addWidget(notesHeading_);
    notes_ = new WrappedText({}, systemFont(TextRole::body), secondaryColor(), 0, WrappedText::Role::text, content);
    notes_->setObjectName(QStringLiteral("versionNotes"));
    column->addWidget(notes_);
    column->addStretch(1);
    preview_ = sheetScrollArea(QStringLiteral("versionPreview"), content, detailPane_);

    detailEmpty_ = new VersionEmptyState(QStringLiteral("versionDetailEmpty"), detailPane_);
    detailPane_->addWidget(preview_);
    detailPane_->addWidget(detailEmpty_);
    return detailPane_;
}

QWidget* VersionHistoryView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    count_ = textLabel({}, systemFont(TextRole::caption), secondaryColor(), footer);
    count_->setObjectName(QStringLiteral("versionCount"));
    row->addWidget(count_);
    row->addStretch(1);
    auto* close = new QPushButton(localizedText("sheet.versions.close"), footer);
    close->setObjectName(QStringLiteral("versionClose"));
    // Push buttons in a dialog are auto-default, so a focused Close would take over the Enter key.
    // With this off, Restore stays the default button.
    close->setAutoDefault(false);
    // Escape rejects the dialog, which closes it the same way.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    restore_ = new QPushButton(localizedText("sheet.versions.restoreCtrlZUndoes"), footer);
    restore_->setObjectName(QStringLiteral("versionRestore"));
    // Screen readers read this name in place of the longer visible label.
    restore_->setAccessibleName(localizedText("sheet.versions.restore"));
    restore_->setToolTip(localizedText("sheet.versions.projectBecomesVersionCurrent"));
    restore_->setDefault(true);
    connect(restore_, &QPushButton::clicked, this, &VersionHistoryView::restoreSelected);
    row->addWidget(restore_);
    return footer;
}

// Totals what the version itself contains; nothing is compared with the current project. Two clips
// with 3 and 2 zoom keyframes, of which only the second has captions, 4 of them, give the counts
// 2, 5 and 4.
std::vector<VersionHistoryView::SummaryLine> VersionHistoryView::diffSummary(const Project& version)
{
    qsizetype keyframes = 0;
    qsizetype captions = 0;
    for (const Clip& clip : version.timeline.clips) {
        keyframes += static_cast<qsizetype>(clip.zoomTrack.keyframes().size());
        captions += clip.captions ? static_cast<qsizetype>(clip.captions->captions.size()) : 0;
    }
    return {
        {countedText("sheet.versions.clipCount", static_cast<qsizetype>(version.timeline.clips.size())), "rectangle.stack"},
        {countedText("sheet.versions.zoomKeyframeCount", keyframes), "smallcircle.filled.circle"},
        {countedText("sheet.versions.captionCount", captions), "captions.bubble"},
    };
}

QString VersionHistoryView::restoreName(const VersionSnapshot& snapshot)
{
    // The two parts are joined as they are, so any space between them has to come from the
    // localized text.
    return localizedText("sheet.versions.restoreFrom") + DateTexts::mediumDateTime(snapshot.savedAt);
}

void VersionHistoryView::reload()
{
    // The bundle is remembered because the list belongs to it; restoreSelected later compares it
    // with the current one. With no project open the list is simply empty.
    bundle_ = state_.currentBundle();
    snapshots_ = bundle_ ? bundle_->listVersions() : std::vector<VersionSnapshot>{};
    selection_.reset();
    if (!snapshots_.empty())
        selection_ = snapshots_.front().file;

    // Clearing the list and setting the current row would each emit currentItemChanged and could
    // load a version from the handler. With the list's signals held until the function returns,
    // the preview is loaded once, by the call at the end.
    const QSignalBlocker quiet(list_);
    list_->clear();
    // Read once, so that all rows measure their relative time from the same moment.
    const Date now = now_();
    for (const VersionSnapshot& snapshot : snapshots_) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, QString::fromStdString(snapshot.file.string()));
        auto* row = new QWidget;
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(8, 6, 8, 6);
        lines->setSpacing(4);
        lines->addWidget(textLabel(DateTexts::mediumDateTime(snapshot.savedAt), systemFont(TextRole::body), Qt::white, row));
        lines->addWidget(textLabel(DateTexts::relativeDateTime(snapshot.savedAt, now), systemFont(TextRole::caption),
                                      secondaryColor(), row));
        // An item does not take its size from the widget set on it; without this hint the row
        // would get the height of an item without text and cut off the two lines.
        item->setSizeHint(row->sizeHint());
        // The row widget shows the texts; screen readers read them from the item.
        item->setData(Qt::AccessibleTextRole, DateTexts::mediumDateTime(snapshot.savedAt) + QStringLiteral(", ") +
                                                  DateTexts::relativeDateTime(snapshot.savedAt, now));
        // The list takes ownership of the row widget here, which was created without a parent.
        list_->setItemWidget(item, row);
    }
    if (!snapshots_.empty())
        list_->setCurrentRow(0);
    // The cast gives both branches a common type, as the two pages are different widget classes.
    listPane_->setCurrentWidget(snapshots_.empty() ? static_cast<QWidget*>(listEmpty_) : list_);
    count_->setText(countedText("sheet.versions.versionCount", static_cast<qsizetype>(snapshots_.size())));
    updatePreview();
}

// Leaves one of three states for showPreview: a loaded project, an error text, or neither. Both
// are cleared first, so a failed load cannot leave the previous version's project ready to be
// restored.
void VersionHistoryView::updatePreview()
{
    previewProject_.reset();
    previewError_.reset();
    // The selection is a file path, not a row number, so it is looked up in the list; without a
    // selection nothing matches.
    const auto snapshot = std::find_if(snapshots_.begin(), snapshots_.end(),
                                       [&](const VersionSnapshot& s) { return selection_ && s.file == *selection_; });
    // A match means that bundle_ is set, since snapshots_ is filled only from it. With no project
    // open nothing is loaded, and the prompt appears.
    if (snapshot != snapshots_.end() && state_.currentBundle()) {
        Result<Project, ProjectBundleError> loaded = bundle_->loadVersion(*snapshot);
        if (loaded)
            previewProject_ = std::move(*loaded);
        else
            previewError_ = QString::fromStdString(loaded.error().description());
    }
    showPreview();
}

void VersionHistoryView::showPreview()
{
    // Restore is available only while a version is loaded, so neither the prompt nor a load error
    // can be restored.
    restore_->setEnabled(previewProject_.has_value());
    if (previewProject_) {
        name_->setText(QString::fromStdString(previewProject_->name));
        const std::vector<SummaryLine> lines = diffSummary(*previewProject_);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            summary_[i].first->setPixmap(Symbols::pixmap(lines[i].symbol, 13, secondaryColor(), devicePixelRatioF()));
            summary_[i].second->setText(lines[i].text);
        }
        // The divider and heading go with the notes, so a version without notes ends after its
        // summary.
        const bool hasNotes = !previewProject_->notes.empty();
        notesDivider_->setVisible(hasNotes);
        notesHeading_->setVisible(hasNotes);
        notes_->setVisible(hasNotes);
        notes_->setText(QString::fromStdString(previewProject_->notes));
        detailPane_->setCurrentWidget(preview_);
    } else if (previewError_) {
        detailEmpty_->show(localizedText("sheet.versions.loadFailed"), "exclamationmark.triangle", *previewError_);
        detailPane_->setCurrentWidget(detailEmpty_);
    } else {
        // Reached when no version is selected, as with an empty list, or when no project is open.
        detailEmpty_->show(localizedText("sheet.versions.selectVersion"), "doc.text.magnifyingglass",
                           localizedText("sheet.versions.pickSaveLeftPreview"));
        detailPane_->setCurrentWidget(detailEmpty_);
    }
}

void VersionHistoryView::restoreSelected()
{
    // Another project opened under the sheet: this project's version must not land in it.
    if (!bundle_ || state_.currentBundle() != bundle_) {
        reject();
        return;
    }
    // Looked up again for its save time, which goes into the name given to the restore.
    const auto snapshot = std::find_if(snapshots_.begin(), snapshots_.end(),
                                       [&](const VersionSnapshot& s) { return selection_ && s.file == *selection_; });
    // Without a listed version and a loaded project the sheet stays open and nothing changes.
    // Otherwise the project already in memory is restored, the one the preview showed, without
    // reading the file again.
    if (snapshot == snapshots_.end() || !previewProject_)
        return;
    // The state being left stays in the list too; the rows' locks do not hold a version.
    // A failed save still restored the project (the bundle says so on its own).
    (void)state_.session().restore(restoreName(*snapshot).toStdString(), *previewProject_);
    // The sheet closes as accepted whatever restore returned.
    accept();
}
