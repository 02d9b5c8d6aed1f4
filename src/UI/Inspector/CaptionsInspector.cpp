/*
 * Shows a clip's captions, lets the user correct, style, import and export them, and follows a
 * caption generation while it runs. Edits go through changeTrack, which hands onUpdate a change to
 * the clip's track; the edited clip returns through setClip, which refills the list and the style
 * controls. A generation is a shared CaptionsRun that the panel only watches: showRun attaches to
 * it, leaveRun detaches, and the run can go on without the panel. Which run is shown, whether one
 * is running and the last error are kept as state, and showState turns them into what is visible
 * and enabled, so it must follow each change to them.
 */
#include "UI/Inspector/CaptionsInspector.h"

#include "App/AppState.h"
#include "App/ClipAnalyses.h"
#include "Document/LRCFile.h"
#include "UI/Controls/ActivitySpinner.h"
#include "UI/Controls/ColorWell.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/InspectorControls.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Inspector/SliderRow.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Controls/SegmentedControl.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Controls/ToggleSwitch.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kCaptionTimeColumn = 40;
constexpr int kCaptionListMaxHeight = 180;
// The progress bar counts in whole numbers, so a fraction from 0 to 1 is spread over 1000 steps to
// keep a thin bar moving smoothly: 0.457 becomes 457.
constexpr int kProgressSteps = 1000;

QFont captionTimeFont() { return systemFont(TextRole::caption2, FontDesign::monospaced); }
QFont captionTextFont() { return systemFont(TextRole::caption); }

// The text found under the key is a format, and the description is filled into it.
QString captionsErrorText(const char* key, const QString& description)
{
    return localizedFormat(localizedString(key), description.toStdString());
}

// One caption: its start in a narrow column, then at most two lines of its text.
class CaptionRowDelegate final : public QStyledItemDelegate {
public:
    // The list is the delegate's parent, which ties their lifetimes together, and is also kept for
    // sizeHint, which needs its viewport's width.
    explicit CaptionRowDelegate(QListView* list) : QStyledItemDelegate(list), list_(list) {}

    static constexpr int kHorizontalInset = 8;
    static constexpr int kVerticalInset = 4;
    static constexpr int kSpacing = 8;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The insets, the time column and the spacing must be taken off here just as in sizeHint.
        // Otherwise the text wraps at another width than the one the row's height was measured
        // for.
        const QRect inner = option.rect.adjusted(kHorizontalInset, kVerticalInset, -kHorizontalInset, -kVerticalInset);
        painter->save();
        painter->setFont(captionTimeFont());
        painter->setPen(whiteAt(0.5));
        painter->drawText(QRect(inner.left(), inner.top(), kCaptionTimeColumn, inner.height()), Qt::AlignLeft | Qt::AlignTop,
                          index.data(CaptionListModel::timeRole).toString());
        painter->setFont(captionTextFont());
        painter->setPen(whiteAt(0.85));
        const QRect textRect(inner.left() + kCaptionTimeColumn + kSpacing, inner.top(), inner.width() - kCaptionTimeColumn - kSpacing,
                             inner.height());
        const QStringList lines = twoLines(index.data(Qt::DisplayRole).toString(), textRect.width());
        // The two lines are drawn one by one at this spacing, the same one sizeHint multiplies by
        // the number of lines.
        const int lineHeight = QFontMetrics(captionTextFont()).lineSpacing();
        for (int i = 0; i < lines.size(); ++i)
            painter->drawText(QRect(textRect.left(), textRect.top() + i * lineHeight, textRect.width(), lineHeight),
                              Qt::AlignLeft | Qt::AlignTop, lines[i]);
        painter->restore();
    }

    // A correction is typed over the text column, in the text's font.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Filling the editor and committing its text are left to QStyledItemDelegate, which reads
        // the model's EditRole and writes back through setData.
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("captionEditor"));
        editor->setFont(captionTextFont());
        editor->setFrame(false);
        return editor;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The vertical inset is left out on purpose of the text's: the editor takes the row's full
        // height, but starts at the same x as the painted text column.
        const QRect inner = option.rect.adjusted(kHorizontalInset, 0, -kHorizontalInset, 0);
        editor->setGeometry(inner.left() + kCaptionTimeColumn + kSpacing, inner.top(),
                            inner.width() - kCaptionTimeColumn - kSpacing, inner.height());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Asked before the list is laid out too: then the panel's usual width.
        const int shown = option.rect.width() > 0 ? option.rect.width() : list_->viewport()->width();
        // A width measured while the list is hidden is not used, as it may be stale or zero.
        const int width = list_->isVisible() && shown > 0 ? shown : 260;
        // At the fallback width of 260 this leaves 260 - 16 - 40 - 8 = 196 for the text, the same
        // width paint arrives at for a row that wide.
        const int textWidth = width - 2 * kHorizontalInset - kCaptionTimeColumn - kSpacing;
        const int lines = static_cast<int>(twoLines(index.data(Qt::DisplayRole).toString(), textWidth).size());
        // An empty caption yields no lines but still counts as one, so its row keeps a normal
        // height. The time's own font is compared too, in case it is the taller of the two.
        const int height = std::max(QFontMetrics(captionTimeFont()).height(), std::max(lines, 1) * QFontMetrics(captionTextFont()).lineSpacing());
        return {width, height + 2 * kVerticalInset};
    }

    // The text wrapped at `width`, cut to two lines, the second elided when more follows.
    static QStringList twoLines(const QString& text, int width)
    {
        QStringList lines;
        // Without text or width there is nothing to wrap; sizeHint and paint both cope with an
        // empty list.
        if (text.isEmpty() || width <= 0)
            return lines;
        QTextLayout layout(text, captionTextFont());
        QTextOption wrap;
        // Breaking anywhere is the fallback for a word wider than the column, and for text written
        // without spaces.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            // The text ended on the first line, so one line is returned.
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (i == 1) {
                // The second line takes everything that is left, not just what the layout put
                // there, so elidedText can tell whether more follows; a rest that fits comes back
                // without an ellipsis. Line breaks and runs of spaces are folded into single
                // spaces first, since this is drawn as one line.
                const QString rest = text.mid(line.textStart());
                lines << QFontMetrics(captionTextFont()).elidedText(rest.simplified(), Qt::ElideRight, width);
            } else {
                // Trimmed because the space at which the line wrapped still belongs to it.
                lines << text.mid(line.textStart(), line.textLength()).trimmed();
            }
        }
        layout.endLayout();
        return lines;
    }

private:
    QListView* list_;
};

} // namespace

void CaptionListModel::setCaptions(std::vector<Caption> captions)
{
    // The whole list is replaced as one reset, which invalidates the view's indexes and closes an
    // editor that is still open. The captions may only be swapped between the two calls.
    beginResetModel();
    captions_ = std::move(captions);
    endResetModel();
}

int CaptionListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant CaptionListModel::data(const QModelIndex& index, int role) const
{
    // Also turns away an index kept from a longer list, before it is used to reach into the
    // vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Caption& caption = captions_[static_cast<std::size_t>(index.row())];
    const QString time = QString::fromStdString(caption.time.formattedShort());
    const QString text = QString::fromStdString(caption.text);
    switch (role) {
    case Qt::DisplayRole:
    // The editor opens with the full text, also when the row shows it cut to two lines.
    case Qt::EditRole: return text;
    case timeRole: return time;
    case Qt::AccessibleTextRole: return time + QStringLiteral(": ") + text;
    default: return {};
    }
}

Qt::ItemFlags CaptionListModel::flags(const QModelIndex& index) const
{
    // Without this flag the view's edit triggers would open no editor. An invalid index gains
    // nothing.
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

// Stores nothing itself: the correction is handed to onCorrect, and the row keeps its old text
// until setCaptions brings the changed track. Returning true therefore means the text was passed
// on, not that it was accepted; correctCaption may still drop it. Without a handler the edit is
// refused.
bool CaptionListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() || !onCorrect)
        return false;
    // The caption's id goes along rather than its row, because the correction is handled later,
    // when the rows may have changed.
    onCorrect(captions_[static_cast<std::size_t>(index.row())].id, value.toString());
    return true;
}

// Starts clip_ off as the given clip, so that the setClip call at the end sees no change of clip.
// The sections are built from top to bottom in the order they appear, and that closing call fills
// them in.
CaptionsInspector::CaptionsInspector(const Clip& clip, ClipUpdate onUpdate, AppState& appState)
    : InspectorPanel(std::move(onUpdate))
    , appState_(appState)
    , clip_(clip)
{
    setObjectName(QStringLiteral("CaptionsInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("captions.header")));

    // Generate: a prominent full-width button whose label is a symbol or a spinner, then a text.
    auto* generateButton = new QPushButton(this);
    generateButton->setObjectName(QStringLiteral("captionsGenerate"));
    generateButton->setAccessibleName(localizedText("captions.generate"));
    generateButton->setAccessibleDescription(localizedText("captions.generate.hint"));
    generateButton->setCursor(Qt::PointingHandCursor);
    const QColor tint = Brand::primary();
    // Each placeholder occurs in both rules and arg replaces every occurrence, so three values
    // colour both states; the disabled one differs only in its alpha, 110 instead of 255.
    generateButton->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1, %2, %3, 255); border: none; border-radius: 6px; }"
                                                 "QPushButton:disabled { background: rgba(%1, %2, %3, 110); }")
                                      .arg(tint.red())
                                      .arg(tint.green())
                                      .arg(tint.blue()));
    // The button has no text of its own: its label is a row of child widgets, which lets a spinner
    // take the symbol's place. That is why the accessible name is set by hand above.
    auto* label = new QHBoxLayout(generateButton);
    label->setContentsMargins(8, 6, 8, 6);
    label->setSpacing(6);
    label->addStretch();
    spinner_ = new ActivitySpinner(11, Qt::white, generateButton);
    spinner_->hide();
    micSymbol_ = new SheetDecoration("waveform.and.mic", 12, Qt::white, generateButton);
    generateLabel_ = textLabel({}, systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold), Qt::white, generateButton);
    generateLabel_->setObjectName(QStringLiteral("captionsGenerateText"));
    label->addWidget(spinner_);
    label->addWidget(micSymbol_);
    label->addWidget(generateLabel_);
    label->addStretch();
    // QPushButton works out its size from its own text and icon, not from a layout inside it, so
    // the height is given here: the label's plus the 6 above and 6 below it.
    generateButton->setMinimumHeight(generateLabel_->sizeHint().height() + 12);
    connect(generateButton, &QPushButton::clicked, this, &CaptionsInspector::runGeneration);
    generateButton_ = generateButton;
    auto* generateRow = new QHBoxLayout;
    generateRow->setContentsMargins(0, 0, 0, 0);
    generateRow->setSpacing(8);
    generateRow->addWidget(generateButton, 1);
    // Shown only while a generation runs.
    QPushButton* cancel = inspectorButton(localizedText("captions.cancel"), "xmark", this);
    cancel->setObjectName(QStringLiteral("captionsCancel"));
    cancel->setAccessibleName(localizedText("captions.cancel"));
    cancel->setAccessibleDescription(localizedText("captions.cancel.hint"));
    cancel->setMinimumHeight(generateButton->minimumHeight());
    connect(cancel, &QPushButton::clicked, this, &CaptionsInspector::cancelGeneration);
    cancel_ = cancel;
    generateRow->addWidget(cancel);
    column().addLayout(generateRow);

    // How far the generation has come: a thin bar and its percentage.
    progressRow_ = new QWidget(this);
    progressRow_->setObjectName(QStringLiteral("captionsProgressRow"));
    auto* progressLine = new QHBoxLayout(progressRow_);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(8);
    progress_ = thinProgressBar(kProgressSteps, tint, progressRow_);
    progress_->setObjectName(QStringLiteral("captionsProgress"));
    progressLine->addWidget(progress_, 1);
    progressText_ = textLabel({}, captionTimeFont(), whiteAt(0.6), progressRow_);
    progressText_->setObjectName(QStringLiteral("captionsProgressText"));
    // Room for the widest value is reserved from the start, so the bar beside it does not shrink
    // as the percentage gains digits.
    progressText_->setMinimumWidth(QFontMetrics(captionTimeFont()).horizontalAdvance(QStringLiteral("100%")));
    progressText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressLine->addWidget(progressText_);
    column().addWidget(progressRow_);

    errorLine_ = inspectorErrorLine(this);
    column().addWidget(errorLine_);

    emptyList_ = textLabel(localizedText("captions.empty"), systemFont(TextRole::caption), whiteAt(0.4), this);
    emptyList_->setWordWrap(true);
    emptyList_->setContentsMargins(0, 4, 0, 4);
    column().addWidget(emptyList_);
    rows_ = new CaptionListModel;
    // A view does not take ownership of its model, so the panel does.
    rows_->setParent(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("captionsList"));
    list_->setModel(rows_);
    list_->setItemDelegate(new CaptionRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The clip comes back through setClip, which resets the model: not while the row's
    // editor is still handing over its text.
    rows_->onCorrect = [this](const Uuid& id, const QString& text) {
        // The panel is the timer's context, so a correction still waiting when the panel is
        // destroyed is dropped. The id and text are copied because they must outlive this call.
        QTimer::singleShot(0, this, [this, id, text] { correctCaption(id, text); });
    };
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QListView { background: rgba(255, 255, 255, 10); border: none; border-radius: 6px;"
                                        " padding-top: 2px; padding-bottom: 2px; }"));
    column().addWidget(list_);
    correctHint_ = textLabel(localizedText("captions.correctHint"), systemFont(TextRole::caption2), whiteAt(0.4), this);
    correctHint_->setObjectName(QStringLiteral("captionsCorrectHint"));
    correctHint_->setWordWrap(true);
    column().addWidget(correctHint_);
    column().addWidget(hairlineDivider(this, 0.10));

    const QFont rowLabelFont = systemFont(TextRole::caption, FontDesign::standard, QFont::Medium);
    auto* positionGroup = new QVBoxLayout;
    positionGroup->setContentsMargins(0, 0, 0, 0);
    positionGroup->setSpacing(6);
    positionGroup->addWidget(textLabel(localizedText("captions.position"), rowLabelFont, whiteAt(0.85), this));
    QStringList positions;
    // The segments are the raw value names with their first letter raised, as "abc" would become
    // "Abc". They must be listed in the order of the enum's values, since the click handler and
    // setClip convert between index and CaptionPosition by a plain cast.
    for (const std::string_view raw : RawValueNames<CaptionPosition>::names) {
        QString name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        positions << name.left(1).toUpper() + name.mid(1);
    }
    position_ = new SegmentedControl(positions, this);
    position_->setAccessibleName(localizedText("captions.position"));
    connect(position_, &SegmentedControl::segmentClicked, this, [this](int index) {
        const auto chosen = static_cast<CaptionPosition>(index);
        changeTrack([chosen](CaptionsTrack& track) { track.style.position = chosen; });
    });
    positionGroup->addWidget(position_);
    column().addLayout(positionGroup);

    wordHighlight_ = new ToggleSwitch(localizedText("captions.highlightWord"), this);
    connect(wordHighlight_, &ToggleSwitch::clicked, this,
            [this](bool on) { changeTrack([on](CaptionsTrack& track) { track.style.wordHighlight = on; }); });
    column().addWidget(wordHighlight_);

    // The slider rows need a starting value when they are made; setClip later replaces it with
    // that of whichever clip is shown.
    const CaptionsStyle& style = currentTrack(clip).style;
    fontSize_ = sliderRow(appState.session(), localizedText("captions.fontSize"), style.fontSize, {16, 120}, SliderUnit::points,
                          std::nullopt, [this](double value) {
                              changeTrack([value](CaptionsTrack& track) { track.style.fontSize = value; });
                          });
    column().addWidget(fontSize_);
    maxWidth_ = sliderRow(appState.session(), localizedText("captions.maxWidth"), style.maxWidthFraction, {0.3, 1.0},
                          SliderUnit::percent, std::nullopt, [this](double value) {
                              changeTrack([value](CaptionsTrack& track) { track.style.maxWidthFraction = value; });
                          });
    column().addWidget(maxWidth_);

    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->setContentsMargins(0, 0, 0, 0);
    backgroundRow->addWidget(textLabel(localizedText("captions.background"), rowLabelFont, whiteAt(0.85), this));
    backgroundRow->addStretch();
    background_ = new ColorWell(this);
    background_->setAccessibleName(localizedText("captions.background"));
    connect(background_, &ColorWell::colorPicked, this, [this](const RGBAColor& color) {
        changeTrack([color](CaptionsTrack& track) { track.style.backgroundColor = color; });
    });
    backgroundRow->addWidget(background_);
    column().addLayout(backgroundRow);
    column().addWidget(hairlineDivider(this, 0.10));

    auto* files = new QHBoxLayout;
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(8);
    QPushButton* importButton = inspectorButton(localizedText("captions.importLRC"), "square.and.arrow.down", this);
    importButton->setAccessibleName(localizedText("captions.importLRC"));
    importButton->setAccessibleDescription(localizedText("captions.importLRC.hint"));
    connect(importButton, &QPushButton::clicked, this, &CaptionsInspector::importLRC);
    QPushButton* exportButton = inspectorButton(localizedText("captions.exportLRC"), "square.and.arrow.up", this);
    exportButton->setAccessibleName(localizedText("captions.exportLRC"));
    exportButton->setAccessibleDescription(localizedText("captions.exportLRC.hint"));
    connect(exportButton, &QPushButton::clicked, this, &CaptionsInspector::exportLRC);
    export_ = exportButton;
    files->addWidget(importButton);
    files->addWidget(exportButton);
    files->addStretch();
    column().addLayout(files);

    // Comes last because it touches nearly every control made above, and showState the rest. It
    // also picks up a generation already running for this clip.
    setClip(clip);
}

// Returns a copy. A clip without captions counts as an empty track in the standard style, so
// callers need no separate case for it.
CaptionsTrack CaptionsInspector::currentTrack(const Clip& clip)
{
    if (clip.captions)
        return *clip.captions;
    return CaptionsTrack{{}, CaptionsStyle::standard()};
}

void CaptionsInspector::setClip(const Clip& clip)
{
    // The panel stays when another clip is selected: the run it showed goes on for its own
    // clip unseen, and what the panel said of it is not said of this one.
    if (clip.id != clip_.id || (run_ && run_->bundle() != appState_.currentBundle().get())) {
        if (run_)
            leaveRun();
        generationError_.clear();
    }
    // Must precede showRun below: a run that has already ended goes straight to finishGeneration,
    // which reads clip_.
    clip_ = clip;
    // A generation for this clip that another panel started goes on showing here.
    if (!isGenerating_) {
        if (std::shared_ptr<CaptionsRun> running = ClipAnalyses::captionsRun(appState_.currentBundle().get(), clip.id))
            showRun(std::move(running));
    }
    const CaptionsTrack track = currentTrack(clip);
    rows_->setCaptions(track.captions);
    const bool hasCaptions = !track.captions.empty();
    emptyList_->setVisible(!hasCaptions);
    list_->setVisible(hasCaptions);
    correctHint_->setVisible(hasCaptions);
    if (hasCaptions) {
        // As tall as its rows, up to the limit; asks only for the rows that fit.
        int height = 4;
        for (int row = 0; row < rows_->rowCount() && height < kCaptionListMaxHeight; ++row)
            height += list_->sizeHintForRow(row);
        list_->setFixedHeight(std::min(height, kCaptionListMaxHeight));
    }
    position_->setCurrentIndex(static_cast<int>(track.style.position));
    wordHighlight_->setChecked(track.style.wordHighlight);
    fontSize_->setValue(track.style.fontSize);
    maxWidth_->setValue(track.style.maxWidthFraction);
    background_->setColor(track.style.backgroundColor);
    // An empty track has nothing to write to a file.
    export_->setEnabled(hasCaptions);
    showState();
}

// The track is taken from the clip that onUpdate passes in, not from clip_, so the change applies
// to the clip as it is then and leaves the track's other fields alone. On a clip without captions,
// a style change stores a new track that holds only the style.
void CaptionsInspector::changeTrack(std::function<void(CaptionsTrack&)> change)
{
    onUpdate([change = std::move(change)](Clip& changed) {
        CaptionsTrack track = currentTrack(changed);
        change(track);
        changed.captions = std::move(track);
    });
}

// Runs a turn after the editor closed, so the caption is looked up afresh by its id. If it is gone
// by then, or another clip is shown, nothing matches and the text is dropped. The typed text is
// trimmed before it is compared, so adding only spaces around "hello" changes nothing.
void CaptionsInspector::correctCaption(const Uuid& id, const QString& text)
{
    const CaptionsTrack track = currentTrack(clip_);
    const auto shown = std::find_if(track.captions.begin(), track.captions.end(), [&](const Caption& c) { return c.id == id; });
    const std::string typed = text.trimmed().toStdString();
    // An emptied caption is no correction; an unchanged one no step.
    if (shown == track.captions.end() || typed.empty() || typed == shown->text)
        return;
    // The id is searched for again inside the change, because the track being edited is a new copy
    // and the iterator found above belongs to another.
    changeTrack([id, typed](CaptionsTrack& changed) {
        for (Caption& caption : changed.captions) {
            if (caption.id == id)
                caption = correctedCaption(std::move(caption), typed);
        }
    });
}

void CaptionsInspector::runGeneration()
{
    // Covers a second request while a run is shown; without an open bundle there is nothing to
    // generate from.
    if (isGenerating_)
        return;
    const std::shared_ptr<ProjectBundle>& bundle = appState_.currentBundle();
    if (!bundle)
        return;
    // The previous failure is cleared before the run is shown, since showRun may finish at once
    // and set a new one.
    generationError_.clear();
    showRun(ClipAnalyses::startCaptions(appState_, bundle, clip_.id));
}

// Takes over a run, whether just started here or found by setClip. One that already has its result
// is finished on the spot, since its end has passed and would not be signalled again.
void CaptionsInspector::showRun(std::shared_ptr<CaptionsRun> run)
{
    if (run->result()) {
        finishGeneration(*run->result());
        return;
    }
    run_ = std::move(run);
    isGenerating_ = true;
    // The context object of the three connections below: destroying it cuts them all at once,
    // while the run itself stays untouched.
    runConnections_ = std::make_unique<QObject>();
    connect(run_.get(), &CaptionsRun::progressed, runConnections_.get(), [this](double fraction) { showProgress(fraction); });
    // The fraction need not have changed: this is for showState, which greys Cancel once the run
    // has its answer.
    connect(run_.get(), &CaptionsRun::answered, runConnections_.get(), [this] { showProgress(run_->fraction()); });
    connect(run_.get(), &CaptionsRun::ended, runConnections_.get(), [this] { finishGeneration(*run_->result()); });
    // Shows where the run stands now, as it may be well under way when the panel joins it.
    showProgress(run_->fraction());
}

void CaptionsInspector::cancelGeneration()
{
    // Once answered the captions land in this same turn: the Cancel shown greyed meanwhile
    // means it.
    if (!run_ || run_->isAnswered())
        return;
    // Idle at once; the run ends on its own soon after and changes nothing.
    const std::shared_ptr<CaptionsRun> cancelled = leaveRun();
    showState();
    cancelled->cancel();
}

// Detaches without stopping the run and hands it to the caller, who may hold it or let it go. It
// works without a run too and then returns null, as when finishGeneration is called for a run that
// had already ended. It leaves the display alone: the caller must see to showState.
std::shared_ptr<CaptionsRun> CaptionsInspector::leaveRun()
{
    runConnections_.reset();
    isGenerating_ = false;
    return std::exchange(run_, nullptr);
}

// Puts the panel back to idle and chooses the message for the run's outcome. It stores no captions
// itself; those reach the list through setClip. Outcomes not named in the switch add no message.
void CaptionsInspector::finishGeneration(const ClipAnalysis& analysis)
{
    // Held while `analysis` (its result) is read.
    const std::shared_ptr<CaptionsRun> ended = leaveRun();
    switch (analysis.outcome) {
    case ClipAnalysis::Outcome::failed:
        generationError_ = captionsErrorText("captions.error.transcribe", QString::fromStdString(analysis.error));
        break;
    case ClipAnalysis::Outcome::noSound:
        // A path that would leave the bundle is never listened to.
        generationError_ = captionsErrorText("captions.error.transcribe", localizedText("captions.error.noMedia"));
        break;
    case ClipAnalysis::Outcome::nothingFound:
        // The list the clip has stays; an empty clip needs no message.
        if (!currentTrack(clip_).captions.empty())
            generationError_ = captionsErrorText("captions.error.transcribe", localizedText("captions.error.noSpeech"));
        break;
    default: break;
    }
    showState();
}

// The bar rounds but the text cuts off, so 100% is not claimed early: 0.9996 fills the bar with
// 1000 steps while the text still says 99%.
void CaptionsInspector::showProgress(double fraction)
{
    progress_->setValue(static_cast<int>(std::lround(fraction * kProgressSteps)));
    progressText_->setText(QStringLiteral("%1%").arg(static_cast<int>(std::trunc(fraction * 100))));
    showState();
}

// Replaces the clip's captions with those of a chosen file. Closing the dialog changes nothing,
// and a file that cannot be read leaves the present captions in place and shows why.
void CaptionsInspector::importLRC()
{
    QFileDialog dialog(this, localizedText("captions.importLRC"));
    dialog.setObjectName(QStringLiteral("captionsImportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({localizedText("captions.file.lrcOrText"), localizedText("captions.file.plainText")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const Result<CaptionsTrack, LRCFileError> imported =
        importLRCFile(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
    if (!imported) {
        generationError_ = captionsErrorText("captions.error.import", QString::fromStdString(imported.error().message));
        showState();
        return;
    }
    // Only the captions are taken from the imported track; the clip keeps its own style.
    changeTrack([captions = imported->captions](CaptionsTrack& track) { track.captions = captions; });
}

void CaptionsInspector::exportLRC()
{
    // Copied before the dialog opens, because exec keeps handling events: the file gets the
    // captions as they were when the button was pressed.
    const CaptionsTrack track = currentTrack(clip_);
    QFileDialog dialog(this, localizedText("captions.exportLRC"));
    dialog.setObjectName(QStringLiteral("captionsExportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(localizedText("captions.file.lrc"));
    dialog.selectFile(QString::fromStdString(clip_.name) + QStringLiteral(".lrc"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::filesystem::path destination = QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
    // Only a failure is reported; after a successful export the panel stays as it was.
    if (const Result<void, LRCFileError> written = exportLRCFile(track, destination); !written) {
        generationError_ = captionsErrorText("captions.error.export", QString::fromStdString(written.error().message));
        showState();
    }
}

// Derives the generate row, the progress row and the error line from isGenerating_, run_ and
// generationError_ alone, so it can be called at any time once the controls exist and gives the
// same result when repeated.
void CaptionsInspector::showState()
{
    generateButton_->setEnabled(!isGenerating_);
    cancel_->setVisible(isGenerating_);
    // Between the answer and the end of the run Cancel stays visible but greyed, matching
    // cancelGeneration, which ignores it then.
    cancel_->setEnabled(isGenerating_ && run_ && !run_->isAnswered());
    progressRow_->setVisible(isGenerating_);
    spinner_->setVisible(isGenerating_);
    micSymbol_->setVisible(!isGenerating_);
    generateLabel_->setText(localizedText(isGenerating_ ? "captions.transcribing" : "captions.generate"));
    errorLine_->setText(generationError_);
    errorLine_->setVisible(!generationError_.isEmpty());
}
