/*
 * Lets the user set detection limits, runs the search for silences and fillers in one clip, and
 * removes the regions left selected. The page shown follows from isDetecting_ and hasRun_:
 * runDetection starts an asynchronous search, finishDetection stores its regions or its error, and
 * redetect leads back to the settings. Handlers change the members first and then call refresh,
 * which brings the widgets in line with them. The set selected_ holds the choice; the checked
 * state of the rows only mirrors it. Each SilenceRegionRow paints one region from texts fixed when
 * it is made.
 */
#include "UI/Sheets/SilenceRemovalSheet.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedFormat.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Sheets/SheetChrome.h"
#include "UI/Sheets/SilenceErrorBanner.h"
#include "UI/Sheets/SilenceSummaryPill.h"
#include "UI/Controls/WrappedText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace {

using SilentRegion = SilenceDetector::SilentRegion;

// Slider positions: fine enough for tenths of a decibel and of a second.
constexpr int kSliderSteps = 1000;

const QColor& fillerOrange()
{
    static const QColor orange(255, 149, 0, qRound(0.8 * 255));
    return orange;
}

// The type is a variant, and whatever is not a Silence is counted and drawn as a filler on this
// sheet.
bool isSilenceRegion(const SilentRegion& region)
{
    return std::holds_alternative<SilenceDetector::Silence>(region.type);
}

// Adds an "s" for each count but one: 1 gives "1 silence", 0 gives "0 silences".
QString countText(qsizetype count, const char* noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QString::fromUtf8(noun), count == 1 ? QString() : QStringLiteral("s"));
}

// Equal digit widths keep times and values from shifting sideways as they change.
QFont monospacedDigits(TextRole role, QFont::Weight weight = QFont::Normal)
{
    return systemFont(role, FontDesign::monospaced, weight);
}

// Stacks a heading, the control and a help text. The section takes over the given layout, and
// adding it also moves the widgets inside it under the section.
QWidget* sectionOf(const QString& title, QLayout* control, const QString& help, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFont titleFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    column->addWidget(new WrappedText(title, titleFont, whiteAt(0.4), 0, WrappedText::Role::heading, section));
    column->addLayout(control);
    column->addWidget(new WrappedText(help, systemFont(TextRole::caption2), whiteAt(0.4), 0, WrappedText::Role::text,
                                      section));
    return section;
}

QPushButton* footerButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Push buttons in a dialog are auto-default, which would let Enter press one of them. With
    // this off, Enter in the sheet does not start a detection or a cut.
    button->setAutoDefault(false);
    return button;
}

} // namespace

SilenceRemovalSheet::SilenceRemovalSheet(AppState& state, std::shared_ptr<ProjectBundle> bundle, const Uuid& clipID,
                                         QWidget* parent)
    : QDialog(parent), state_(state), bundle_(std::move(bundle)), clipID_(clipID)
{
    setObjectName(QStringLiteral("SilenceRemovalSheet"));
    QVBoxLayout* column = darkSheetColumn(*this, QStringLiteral("silence"), QSize(sheetWidth, sheetHeight),
                                          "waveform.and.magnifyingglass", 20, Brand::surface());

    content_ = new QStackedWidget(this);
    // The member holds the scroll area and not the page inside it, because refresh passes it to
    // the stack, which knows only its direct pages.
    settingsView_ = sheetScrollArea(QStringLiteral("silenceSettings"), makeSettingsView(), content_);
    static_cast<QScrollArea*>(settingsView_)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    progressView_ = makeProgressView();
    resultsView_ = makeResultsView();
    content_->addWidget(settingsView_);
    content_->addWidget(progressView_);
    content_->addWidget(resultsView_);
    column->addWidget(content_, 1);

    column->addWidget(hairlineDivider(this, 0.08));
    column->addWidget(makeFooter());
    // Has to come last: refresh touches widgets from all three pages and the footer, and it also
    // gives the primary button its first text and icon.
    refresh();
}

// The slider writes through `value` for as long as it lives, so the pointer must refer to
// something that lasts as long, such as a member of the sheet. `format` has to take exactly one
// double.
QSlider* SilenceRemovalSheet::makeSlider(const QString& objectName, double minimum, double maximum, double* value,
                                         QLabel* shown, const char* format)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(objectName);
    slider->setRange(0, kSliderSteps);
    // An arrow key moves one percent of the range, a page step ten percent.
    slider->setSingleStep(10);
    slider->setPageStep(100);
    // Maps the value to its share of the range: 0.5 in a range from 0 to 2 gives position 250.
    // This happens before the connection below is made, so the rounding to a whole position is not
    // written back to the value.
    slider->setValue(qRound((*value - minimum) / (maximum - minimum) * kSliderSteps));
    shown->setText(QString::asprintf(format, *value));
    // The stored value changes only when the slider is moved, so -34 stays -34 and not the
    // nearest slider position.
    connect(slider, &QSlider::valueChanged, this, [=](int position) {
        *value = std::clamp(minimum + (maximum - minimum) * position / kSliderSteps, minimum, maximum);
        shown->setText(QString::asprintf(format, *value));
    });
    return slider;
}

QWidget* SilenceRemovalSheet::makeSettingsView()
{
    auto* view = new QWidget;
    auto* sections = new QVBoxLayout(view);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(20);

    const QFont valueFont = monospacedDigits(TextRole::caption);
    // Builds one row of caption, slider and readout. The readout takes the slider's object name
    // with "Value" added. The lambda captures by reference, so it can be used only inside this
    // method.
    auto sliderRow = [&](const QString& name, const QString& label, const QString& accessible, double minimum,
                         double maximum, double* value, const char* format) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* caption = textLabel(label, systemFont(TextRole::callout), whiteAt(0.85), view);
        auto* shown = textLabel({}, valueFont, whiteAt(0.6), view);
        shown->setObjectName(name + QStringLiteral("Value"));
        // A fixed width keeps the slider's length the same while the number of digits changes.
        shown->setFixedWidth(50);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QSlider* slider = makeSlider(name, minimum, maximum, value, shown, format);
        slider->setAccessibleName(accessible);
        caption->setBuddy(slider);
        row->addWidget(caption);
        row->addWidget(slider, 1);
        row->addWidget(shown);
        return row;
    };

    sections->addWidget(sectionOf(localizedText("silence.sheet.section.threshold"),
                                  sliderRow(QStringLiteral("silenceThreshold"), localizedText("silence.sheet.threshold"),
                                            localizedText("silence.sheet.silenceThreshold"), thresholdMinimum, thresholdMaximum,
                                            &silenceThreshold_, "%.0f dB"),
                                  localizedText("silence.sheet.lowerValuesCatchQuieter"),
                                  view));
    sections->addWidget(sectionOf(localizedText("silence.sheet.section.minDuration"),
                                  sliderRow(QStringLiteral("minSilenceDuration"), localizedText("silence.sheet.minDuration"),
                                            localizedText("silence.sheet.minimumSilenceDuration"), minDurationMinimum,
                                            minDurationMaximum, &minSilenceDuration_, "%.1fs"),
                                  localizedText("silence.sheet.silencesShorterThanAre"), view));
    sections->addWidget(sectionOf(localizedText("silence.sheet.section.margin"),
                                  sliderRow(QStringLiteral("speechMargin"), localizedText("silence.sheet.margin"),
                                            localizedText("silence.sheet.speechMargin"), speechMarginMinimum,
                                            speechMarginMaximum, &speechMargin_, "%.2fs"),
                                  localizedText("silence.sheet.marginKeepsWordEdges"), view));

    auto* fillerRow = new QHBoxLayout;
    auto* fillers = new QCheckBox(localizedText("silence.sheet.detectFillerWordsUm"), view);
    fillers->setObjectName(QStringLiteral("detectFillers"));
    fillers->setFont(systemFont(TextRole::callout));
    fillers->setChecked(detectFillers_);
    // Only stores the choice. It reaches the detector with the next run and selects the detail
    // text of the progress page.
    connect(fillers, &QCheckBox::toggled, this, [this](bool on) { detectFillers_ = on; });
    fillerRow->addWidget(fillers);
    sections->addWidget(sectionOf(localizedText("silence.sheet.section.fillers"), fillerRow,
                                  localizedText("silence.sheet.usesDeviceSpeechRecognition"),
                                  view));

    // The constructor also sets bannerText_, which refresh writes to, so the banner has to exist
    // before the first refresh.
    banner_ = new SilenceErrorBanner(bannerText_, view);
    sections->addWidget(banner_);
    sections->addStretch(1);
    return view;
}

QWidget* SilenceRemovalSheet::makeProgressView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("silenceProgress"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch(1);
    auto* spinner = new QProgressBar(view);
    spinner->setRange(0, 0);   // busy: no fraction to show
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* title = textLabel(localizedText("silence.sheet.analyzingAudio"),
                             systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold), whiteAt(0.85), view);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // Left empty here; refresh fills it according to whether fillers are searched for.
    progressDetail_ = textLabel({}, systemFont(TextRole::caption), whiteAt(0.45), view);
    progressDetail_->setObjectName(QStringLiteral("silenceProgressDetail"));
    column->addWidget(progressDetail_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* SilenceRemovalSheet::makeResultsView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    // A stack inside the results page: one page says that nothing was found, the other lists the
    // regions. refresh chooses by whether regions_ is empty.
    resultsContent_ = new QStackedWidget(view);
    column->addWidget(resultsContent_);

    noRegionsView_ = new QWidget;
    noRegionsView_->setObjectName(QStringLiteral("silenceNoRegions"));
    auto* empty = new QVBoxLayout(noRegionsView_);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(14);
    empty->addStretch(1);
    empty->addWidget(new SheetDecoration("checkmark.circle", 48, QColor(52, 199, 89, qRound(0.7 * 255)), noRegionsView_),
                     0, Qt::AlignHCenter);
    empty->addWidget(textLabel(localizedText("silence.sheet.noSilencesDetected"),
                                systemFont(TextRole::callout, FontDesign::standard, QFont::DemiBold), whiteAt(0.85),
                                noRegionsView_),
                     0, Qt::AlignHCenter);
    auto* explanation = textLabel(localizedText("silence.sheet.clipHasNoRemovable"),
                                   systemFont(TextRole::caption), whiteAt(0.45), noRegionsView_);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    empty->addWidget(explanation);
    empty->addStretch(1);
    resultsContent_->addWidget(noRegionsView_);

    regionsView_ = new QWidget;
    auto* list = new QVBoxLayout(regionsView_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto* summary = new QHBoxLayout;
    summary->setContentsMargins(20, 10, 20, 10);
    summary->setSpacing(14);
    summary->addWidget(new SilenceSummaryPill("waveform.slash", silenceCount_, regionsView_));
    // silenceCount_ can be used only after the pill above was made with it, and the same holds for
    // fillerCount_ below.
    silenceCount_->setObjectName(QStringLiteral("silenceCount"));
    fillerPill_ = new SilenceSummaryPill("text.bubble", fillerCount_, regionsView_);
    fillerCount_->setObjectName(QStringLiteral("fillerCount"));
    summary->addWidget(fillerPill_);
    summary->addStretch(1);
    selectedTime_ = textLabel({}, monospacedDigits(TextRole::caption, QFont::Medium), whiteAt(0.6), regionsView_);
    selectedTime_->setObjectName(QStringLiteral("silenceSelectedTime"));
    summary->addWidget(selectedTime_);
    toggleAll_ = footerButton(QStringLiteral("silenceToggleAll"), {}, regionsView_);
    toggleAll_->setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
    connect(toggleAll_, &QPushButton::clicked, this, &SilenceRemovalSheet::toggleAll);
    summary->addWidget(toggleAll_);
    list->addLayout(summary);
    refusal_ = textLabel({}, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), Brand::warning(),
                         regionsView_);
    refusal_->setObjectName(QStringLiteral("silenceRefusal"));
    refusal_->setWordWrap(true);
    refusal_->setContentsMargins(20, 0, 20, 8);
    // Hidden until removeSelected reports a refusal.
    refusal_->hide();
    list->addWidget(refusal_);
    list->addWidget(hairlineDivider(regionsView_, 0.08));

    auto* rowsHolder = new QWidget;
    rows_ = new QVBoxLayout(rowsHolder);
    rows_->setContentsMargins(16, 8, 16, 8);
    rows_->setSpacing(2);
    // This stretch stays the last item of the layout and pushes the rows to the top.
    // rebuildRegionRows and refresh both count on it: the layout holds the rows plus one item.
    rows_->addStretch(1);
    auto* scroll = sheetScrollArea(QStringLiteral("silenceRegions"), rowsHolder, regionsView_);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->addWidget(scroll, 1);
    resultsContent_->addWidget(regionsView_);
    return view;
}

QWidget* SilenceRemovalSheet::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 14, 20, 14);
    redetect_ = footerButton(QStringLiteral("silenceRedetect"), localizedText("silence.sheet.reDetect"), footer);
    connect(redetect_, &QPushButton::clicked, this, &SilenceRemovalSheet::redetect);
    row->addWidget(redetect_);
    row->addStretch(1);
    QPushButton* cancel = footerButton(QStringLiteral("silenceCancel"), localizedText("silence.sheet.cancel"), footer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    primary_ = footerButton(QStringLiteral("silencePrimary"), {}, footer);
    primary_->setFont(systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold));
    // One button serves both steps. hasRun_ is read at the moment of the click, in line with the
    // text that refresh gives the button.
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (hasRun_)
            removeSelected();
        else
            runDetection();
    });
    row->addWidget(primary_);
    return footer;
}

// Worked out from the two flags each time, so it cannot disagree with them. A running detection
// goes before earlier results.
SilenceRemovalSheet::Phase SilenceRemovalSheet::phase() const
{
    if (isDetecting_)
        return Phase::detecting;
    return hasRun_ ? Phase::results : Phase::settings;
}

// Cuts off instead of rounding, so a time is never shown later than it is: 75.48 gives 75 whole
// seconds, 1 minute, 15 seconds and 4 tenths, shown as "1:15.4". Hours are not split off, so 3725
// shows as "62:05.0". Expects seconds that are not negative.
QString SilenceRemovalSheet::formatTime(double seconds)
{
    const auto whole = static_cast<long long>(seconds);
    const long long minutes = whole / 60;
    const long long rest = whole - minutes * 60;
    const auto tenths = static_cast<long long>((seconds - static_cast<double>(whole)) * 10);
    return QString::asprintf("%lld:%02lld.%lld", minutes, rest, tenths);
}

// Converts the slider's decibels to a linear amplitude: -20 gives 0.1 and -40 gives 0.01. The
// detection itself is handed the decibel value.
double SilenceRemovalSheet::silenceThreshold() const
{
    return std::pow(10.0, silenceThreshold_ / 20.0);
}

void SilenceRemovalSheet::runDetection()
{
    // The clip may have left the timeline while the sheet was open. Nothing starts then, and the
    // sheet stays as it is.
    if (bundle_->project().timeline.clip(clipID_) == nullptr)
        return;
    // Set before refresh, which then shows the progress page and disables the primary button, so a
    // second click cannot start another run.
    isDetecting_ = true;
    errorMessage_.reset();
    refresh();
    // A sheet closed mid-run never hears of the result.
    [](QPointer<SilenceRemovalSheet> sheet, QCoro::Task<SilenceFinding> finding) -> QCoro::Task<> {
        // The sheet and the task are parameters and not captures because parameters are kept in
        // the coroutine's own frame, while captures would go with the temporary lambda as soon as
        // this statement ends.
        SilenceFinding found = co_await std::move(finding);
        // The QPointer turns null when the sheet is destroyed, and the result is then dropped.
        if (sheet)
            sheet->finishDetection(std::move(found));
    }(this, ClipAnalyses::findSilences(state_, bundle_, clipID_,
                                       {silenceThreshold_, minSilenceDuration_, detectFillers_, speechMargin_}));
}

// Takes either the regions or an error. A missing project or clip closes the sheet, other errors
// go to the banner, and a success replaces the regions and selects them all.
void SilenceRemovalSheet::finishDetection(SilenceFinding found)
{
    isDetecting_ = false;
    if (!found) {
        const ClipAnalysis::Outcome outcome = found.error().outcome;
        // The project or the clip is gone: there is nothing left to cut.
        if (outcome == ClipAnalysis::Outcome::otherProject || outcome == ClipAnalysis::Outcome::noClip) {
            reject();
            return;
        }
        // hasRun_ is left alone, so a failed run started from the settings returns there, with the
        // limits unchanged and the banner showing this message.
        errorMessage_ = QString::fromStdString(found.error().error);
    } else {
        regions_ = std::move(*found);
        selected_.clear();
        for (const SilentRegion& region : regions_)
            selected_.insert(region.id);
        // Also set when the list is empty: a run that found nothing is still a result and gets its
        // own page.
        hasRun_ = true;
        // The rows must exist before refresh, which sets their checked state from selected_.
        rebuildRegionRows();
    }
    refresh();
}

// Uses only its arguments and no member of a sheet. The caller may pass null for `refusal` if it
// does not want the reason.
SilenceRemovalSheet::RemovalOutcome SilenceRemovalSheet::applyRemoval(
    AppState& state, const std::shared_ptr<ProjectBundle>& bundle, const Uuid& clipID,
    const std::vector<SilentRegion>& regions, const std::set<Uuid>& selected, bool rippleOn, std::string* refusal)
{
    SilenceRemovalEdit edit = SilenceRemovalEdit::apply(state, bundle, clipID, regions, selected, rippleOn);
    if (refusal)
        *refusal = std::move(edit.refusal);
    return edit.outcome;
}

void SilenceRemovalSheet::removeSelected()
{
    std::string refusal;
    // The ripple setting is read from the defaults at each click, so a change made while the sheet
    // is open counts.
    const RemovalOutcome outcome = applyRemoval(state_, bundle_, clipID_, regions_, selected_,
                                                SilenceRemovalEdit::rippleEdit(state_.environment().defaults), &refusal);
    refusal_->setText(QString::fromStdString(refusal));
    // The text is replaced after every attempt, but shown only for a refusal, so an old message
    // disappears with the next attempt that ends otherwise.
    refusal_->setVisible(outcome == RemovalOutcome::refused);
    // These two outcomes close the sheet as accepted. After any other it stays open, with the
    // regions and the selection untouched, and the user can change the selection and try again.
    if (outcome == RemovalOutcome::edited || outcome == RemovalOutcome::otherProject)
        accept();
}

// Does not start a search. It drops the results and returns to the settings, where the limits
// still have their values and the primary button detects again.
void SilenceRemovalSheet::redetect()
{
    hasRun_ = false;
    regions_.clear();
    selected_.clear();
    rebuildRegionRows();
    refresh();
}

void SilenceRemovalSheet::toggleAll()
{
    // Comparing sizes is enough because the selection is filled with identifiers of the current
    // regions. With 2 of 5 selected a click selects all five; with 5 of 5 it clears them.
    if (selected_.size() == regions_.size()) {
        selected_.clear();
    } else {
        for (const SilentRegion& region : regions_)
            selected_.insert(region.id);
    }
    refresh();
}

void SilenceRemovalSheet::toggleRegion(const Uuid& id)
{
    // erase returns how many entries it removed; zero means the region was not selected, so it is
    // added.
    if (!selected_.erase(id))
        selected_.insert(id);
    refresh();
}

// Replaces all rows to match regions_. Rows are deleted at once, so this must not be called from a
// row's own click handler. toggleRegion only refreshes for that reason or not, it never comes
// here.
void SilenceRemovalSheet::rebuildRegionRows()
{
    // Stops at one item, the trailing stretch.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        // Taking an item out of the layout frees neither the item nor its widget, so both are
        // deleted here.
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        auto* row = new SilenceRegionRow(regions_[i], rows_->parentWidget());
        // The identifier is copied into the handler, so it does not depend on the vector, which
        // later runs replace.
        connect(row, &QAbstractButton::clicked, this, [this, id = regions_[i].id] { toggleRegion(id); });
        // Inserting at the region's index keeps the order of regions_ and leaves the stretch
        // behind the rows.
        rows_->insertWidget(static_cast<int>(i), row);
    }
}

// Writes the whole state to the widgets without changing any of the members that hold it, so it
// can be called after any change and repeated without harm. Rows are updated but not created:
// after a change to regions_, rebuildRegionRows has to run first.
void SilenceRemovalSheet::refresh()
{
    switch (phase()) {
    case Phase::settings: content_->setCurrentWidget(settingsView_); break;
    case Phase::detecting: content_->setCurrentWidget(progressView_); break;
    case Phase::results: content_->setCurrentWidget(resultsView_); break;
    }
    banner_->setVisible(errorMessage_.has_value());
    bannerText_->setText(errorMessage_.value_or(QString()));
    progressDetail_->setText(detectFillers_ ? localizedText("silence.sheet.detectingSilencesTranscribingFiller")
                                            : localizedText("silence.sheet.detectingSilentRegions"));

    resultsContent_->setCurrentWidget(regions_.empty() ? noRegionsView_ : regionsView_);
    // The fillers are the remainder: 5 regions with 3 silences leave 2.
    const auto silences = std::count_if(regions_.begin(), regions_.end(), isSilenceRegion);
    const auto fillers = static_cast<qsizetype>(regions_.size()) - silences;
    silenceCount_->setText(countText(silences, "silence"));
    fillerCount_->setText(countText(fillers, "filler"));
    fillerPill_->setVisible(fillers > 0);
    // Adds up the selected regions only: 1.5 and 0.7 seconds selected give 2.2, whatever else is
    // in the list.
    double selectedSeconds = 0;
    for (const SilentRegion& region : regions_)
        if (selected_.contains(region.id))
            selectedSeconds += region.duration();
    selectedTime_->setText(localizedFormat(localizedString("silence.sheet.selectedTime"), selectedSeconds));
    // With no regions both sizes are zero and the text is the one for deselecting, but the list
    // page with this button is not shown then.
    toggleAll_->setText(selected_.size() == regions_.size() ? localizedText("silence.sheet.deselectAll") : localizedText("silence.sheet.selectAll"));
    // The bound leaves out the last item, the stretch, which has no widget. The other items are
    // rows made by rebuildRegionRows, which the cast relies on.
    for (int i = 0; i + 1 < rows_->count(); ++i) {
        auto* row = static_cast<SilenceRegionRow*>(rows_->itemAt(i)->widget());
        // Clicking a row already flips its own mark; this sets it again from selected_. setChecked
        // does not emit clicked, so it does not lead back into toggleRegion.
        row->setChecked(selected_.contains(row->regionID()));
    }

    // After a run without regions this button and the primary one are both hidden, which leaves
    // Cancel alone in the footer.
    redetect_->setVisible(hasRun_ && !regions_.empty());
    primary_->setVisible(!hasRun_ || !regions_.empty());
    if (!hasRun_) {
        primary_->setText(localizedText("silence.sheet.detect"));
        primary_->setIcon(Symbols::pixmap("waveform.and.magnifyingglass", 14, Qt::white, devicePixelRatioF()));
        primary_->setEnabled(!isDetecting_);
    } else {
        primary_->setText(localizedText("silence.sheet.removeSelected"));
        primary_->setIcon(Symbols::pixmap("scissors", 14, Qt::white, devicePixelRatioF()));
        // With nothing selected there is nothing to remove, so the button waits for a selection.
        primary_->setEnabled(!selected_.empty());
    }
    // Emitted by every refresh, also when the phase is the same as before, so a receiver should
    // read phase() and not assume a change.
    emit phaseChanged();
}

// ---- one region

SilenceRegionRow::SilenceRegionRow(const SilentRegion& region, QWidget* parent)
    : QAbstractButton(parent),
      id_(region.id),
      isSilence_(isSilenceRegion(region)),
      typeText_(isSilence_ ? localizedText("silence.sheet.silence") : QString::fromStdString(SilenceDetector::label(region.type))),
      start_(SilenceRemovalSheet::formatTime(region.start.seconds)),
      end_(SilenceRemovalSheet::formatTime(region.end.seconds)),
      length_(QString::asprintf("%.1fs", region.duration()))
{
    // The texts above are formatted once and do not follow later changes to the region; a new list
    // of regions gets new rows.
    setObjectName(QStringLiteral("silenceRegionRow"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localizedText("silence.sheet.region.a11y").arg(typeText_, start_, end_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SilenceRegionRow::sizeHint() const
{
    // The body font's line with 8 above and below. The width is only a wish, since the size policy
    // lets the row grow.
    return {440, 16 + QFontMetrics(systemFont(TextRole::body)).height()};
}

// Lays out from both ends: x moves right past the check mark and the type symbol, while `right`
// moves left from the length capsule through the times.
void SilenceRegionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    QColor fill = Brand::primary();
    fill.setAlphaF(0.08f);
    painter.setBrush(isChecked() ? fill : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 6, 6);
    if (hasFocus()) {
        painter.setPen(QPen(Brand::primary(), 1));
        painter.setBrush(Qt::NoBrush);
        // Drawn over the fill, half a pixel inside the box so that the line is not cut at the
        // edge.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    const double dpr = devicePixelRatioF();
    const double middle = box.height() / 2;
    double x = 12;
    constexpr double mark = 15;
    painter.drawPixmap(QPointF(x, middle - mark / 2),
                       isChecked() ? Symbols::pixmap("checkmark.circle.fill", mark, Brand::primary(), dpr)
                                   : Symbols::pixmap("circle", mark, whiteAt(0.3), dpr));
    x += mark + 10;

    const QColor typeColor = isSilence_ ? whiteAt(0.6) : fillerOrange();
    constexpr double typeSymbol = 10;
    painter.drawPixmap(QPointF(x, middle - typeSymbol / 2),
                       Symbols::pixmap(isSilence_ ? "waveform.slash" : "text.bubble", typeSymbol, typeColor, dpr));
    x += typeSymbol + 4;
    const QFont typeFont = systemFont(TextRole::caption, FontDesign::standard, QFont::Medium);
    painter.setFont(typeFont);
    painter.setPen(typeColor);
    // The type may use the left half of the row. With a width of 600, x is 51 here (12 + 15 + 10 +
    // 10 + 4), which leaves 249 for the text.
    painter.drawText(QRectF(x, 0, box.width() / 2 - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     typeText_);

    // From the right: the length capsule, then the times.
    const QFont lengthFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold);
    const QFontMetricsF lengthMetrics(lengthFont);
    // The text gets 6 of padding at each side and 2 above and below. Half the height as corner
    // radius then makes the ends round.
    const QSizeF capsule(lengthMetrics.horizontalAdvance(length_) + 12, lengthMetrics.height() + 4);
    const QRectF capsuleBox(box.width() - 12 - capsule.width(), middle - capsule.height() / 2, capsule.width(),
                            capsule.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.08));
    painter.drawRoundedRect(capsuleBox, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(lengthFont);
    painter.setPen(whiteAt(0.7));
    painter.drawText(capsuleBox, Qt::AlignCenter, length_);

    const QFont timeFont = monospacedDigits(TextRole::caption);
    const QFontMetricsF timeMetrics(timeFont);
    painter.setFont(timeFont);
    // The right edge for the next piece of text, starting 10 to the left of the capsule.
    double right = capsuleBox.left() - 10;
    // Draws a text so that it ends at `right`, then moves `right` past it and a gap of 4. The
    // pieces must therefore be drawn last one first: end, dash, start reads as start, dash, end.
    auto drawFromRight = [&](const QString& text, const QColor& color) {
        const double width = timeMetrics.horizontalAdvance(text);
        painter.setPen(color);
        painter.drawText(QRectF(right - width, 0, width, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        right -= width + 4;
    };
    drawFromRight(end_, whiteAt(0.5));
    drawFromRight(QStringLiteral("-"), whiteAt(0.3));
    drawFromRight(start_, whiteAt(0.5));
}
