/*
 * Builds a clip's colour grade controls and keeps them in step with the clip. Each slider row
 * pairs an accessor for one grade field with a formatter, so the same row can write the field when
 * dragged and read it back when a clip is shown. Edits leave through onUpdate as small functions
 * that change only the fields concerned, and setClip brings the clip's values into the widgets
 * without writing anything. A built-in table and a custom file exclude each other: choosing either
 * clears the other. The message of a failed load lives in the panel, not in the clip, so showing a
 * clip again repeats it.
 */
#include "UI/Inspector/ColorGradeInspector.h"

#include "Document/FileBookmark.h"
#include "Effects/LUTLoader.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Inspector/FineSlider.h"
#include "UI/Inspector/InspectorControls.h"
#include "UI/Inspector/InspectorParts.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Localization/LocalizedText.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace {

// These return references, not values, so one function pointer per field serves both directions:
// setClip reads through it and a slider's movement assigns through it. Each takes a mutable clip
// for that reason.
double& gradeExposure(Clip& clip) { return clip.colorGrade.exposure; }
double& gradeContrast(Clip& clip) { return clip.colorGrade.contrast; }
double& gradeSaturation(Clip& clip) { return clip.colorGrade.saturation; }
double& gradeVibrance(Clip& clip) { return clip.colorGrade.vibrance; }
double& gradeTemperature(Clip& clip) { return clip.colorGrade.temperature; }
double& gradeTint(Clip& clip) { return clip.colorGrade.tint; }
double& gradeHighlights(Clip& clip) { return clip.colorGrade.highlights; }
double& gradeShadows(Clip& clip) { return clip.colorGrade.shadows; }

} // namespace

// The widgets are built first and filled last. The pointers setClip uses without a check
// (errorLine_, tables_, customLoaded_, reset_) and the rows in sliders_ must all exist before the
// call at the end.
ColorGradeInspector::ColorGradeInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session,
                                         std::filesystem::path resources)
    : InspectorPanel(std::move(onUpdate))
    , session_(session)
    , resources_(std::move(resources))
    , errorLine_(inspectorErrorLine(this))
    , tables_(new QComboBox(this))
    , customLoaded_(textLabel(localizedText("inspector.color.customLoaded"), systemFont(TextRole::caption2), whiteAt(0.6), this))
{
    setObjectName(QStringLiteral("ColorGradeInspector"));
    column().setSpacing(14);
    column().addWidget(sectionHeader(localizedText("inspector.color.header")));
    column().addWidget(errorLine_);

    // Each call names the label, the field, the range offered and the readout's format. The order
    // of the calls is the order on screen, with dividers between the groups.
    addGradeSlider(localizedText("inspector.color.exposure"), gradeExposure, SettingLimits::exposure.offered, exposureReadout);
    addGradeSlider(localizedText("inspector.color.contrast"), gradeContrast, SettingLimits::contrast.offered, factorReadout);
    addGradeSlider(localizedText("inspector.color.saturation"), gradeSaturation, SettingLimits::saturation.offered, factorReadout);
    addGradeSlider(localizedText("inspector.color.vibrance"), gradeVibrance, SettingLimits::gradeBalance.offered, signedReadout);
    column().addWidget(hairlineDivider(this, 0.10));
    addGradeSlider(localizedText("inspector.color.temperature"), gradeTemperature, SettingLimits::gradeBalance.offered, kelvinReadout);
    addGradeSlider(localizedText("inspector.color.tint"), gradeTint, SettingLimits::gradeBalance.offered, signedReadout);
    column().addWidget(hairlineDivider(this, 0.10));
    addGradeSlider(localizedText("inspector.color.highlights"), gradeHighlights, SettingLimits::gradeBalance.offered, signedReadout);
    addGradeSlider(localizedText("inspector.color.shadows"), gradeShadows, SettingLimits::gradeBalance.offered, signedReadout);
    column().addWidget(hairlineDivider(this, 0.10));

    auto* tableBlock = new QVBoxLayout;
    tableBlock->setContentsMargins(0, 0, 0, 0);
    tableBlock->setSpacing(6);
    tableBlock->addWidget(textLabel(localizedText("inspector.color.lut.title"),
                                    systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), this));
    tables_->setAccessibleName(localizedText("inspector.color.lut.a11y"));
    tables_->setFont(systemFont(TextRole::caption));
    // Only a choice the user makes writes; showing the stored table does not.
    connect(tables_, &QComboBox::activated, this, &ColorGradeInspector::chooseTable);
    tableBlock->addWidget(tables_);
    auto* loadRow = new QHBoxLayout;
    loadRow->setContentsMargins(0, 0, 0, 0);
    loadRow->setSpacing(8);
    QPushButton* load = inspectorButton(localizedText("inspector.color.lut.load"), "square.and.arrow.down", this);
    load->setAccessibleName(localizedText("inspector.color.lut.load.a11y"));
    load->setAccessibleDescription(localizedText("inspector.color.lut.load.a11yHint"));
    // The button opens the file dialog; the menu's own entries are handled by chooseTable.
    connect(load, &QPushButton::clicked, this, &ColorGradeInspector::loadCustomLUT);
    loadRow->addWidget(load);
    loadRow->addWidget(customLoaded_);
    loadRow->addStretch();
    tableBlock->addLayout(loadRow);
    column().addLayout(tableBlock);
    column().addWidget(hairlineDivider(this, 0.10));

    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 0, 0, 0);
    QPushButton* reset = inspectorButton(localizedText("inspector.color.reset"), "arrow.counterclockwise", this);
    reset->setAccessibleName(localizedText("inspector.color.reset.a11y"));
    reset->setAccessibleDescription(localizedText("inspector.color.reset.a11yHint"));
    connect(reset, &QPushButton::clicked, this, &ColorGradeInspector::resetGrade);
    // Kept as a member because setClip enables or disables the button with the state of the grade.
    reset_ = reset;
    resetRow->addWidget(reset);
    resetRow->addStretch();
    column().addLayout(resetRow);
    // Must stay last: it walks sliders_ and dereferences reset_, which is assigned only just
    // above.
    setClip(clip);
}

// Builds one row, label and readout above the slider, and remembers it in sliders_ so that setClip
// can refresh it. The readout starts empty and gets its text from setClip, not from the slider's
// movement.
void ColorGradeInspector::addGradeSlider(const QString& label, NumberField field, SliderRange range, QString (*format)(double))
{
    auto* group = new QVBoxLayout;
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(textLabel(label, systemFont(TextRole::caption, FontDesign::standard, QFont::Medium), whiteAt(0.85), this));
    line->addStretch();
    QLabel* readout = textLabel({}, systemFont(TextRole::caption2, FontDesign::monospaced), whiteAt(0.6), this);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(readout);
    auto* slider = new FineSlider(range, this);
    slider->setAccessibleName(label);
    // Every movement writes its field alone; the whole drag is one step.
    slider->onMoved = [this, field](double value) { onUpdate([field, value](Clip& changed) { field(changed) = value; }); };
    makeDragsOneStep(*slider, session_);
    group->addLayout(line);
    group->addWidget(slider);
    column().addLayout(group);
    // The field and format stored here are what setClip later uses to read and print the value; a
    // slider left out would still write but never show the clip's value.
    sliders_.push_back({field, format, slider, readout});
}

// Refreshes every control from the clip and writes nothing back: showValue reports no movement,
// and filling the menu or setting its index from code does not emit activated. That keeps an
// update that leads back here from starting another one.
void ColorGradeInspector::setClip(const Clip& clip)
{
    const ColorGrade& grade = clip.colorGrade;
    for (const GradeSlider& row : sliders_) {
        // The accessor wants a mutable clip, but the reference it returns is copied into a double
        // at once, so the constant clip is never changed.
        const double value = row.field(const_cast<Clip&>(clip));   // read only
        const QString shown = row.format(value);
        // A slider being dragged ignores this and keeps its handle under the user's hand, while
        // the two readout calls below still follow the clip's value.
        row.slider->showValue(value);
        row.slider->setReadout(shown);
        row.readout->setText(shown);
    }
    // The built-in tables as they are now; a stored name that none of them has marks no entry.
    tables_->clear();
    // This entry has to come first: the index 0 used below for a clip without a table name means
    // this one. Its data is a marker, so chooseTable can tell it from a table's name.
    tables_->addItem(localizedText("inspector.color.lut.none"), QString::fromLatin1(noneValue));
    for (const std::string& name : LUTLoader::bundledLUTNames(resources_))
        tables_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // findData gives -1 for a name that is not in the list, and setCurrentIndex(-1) leaves the
    // menu with no selection instead of wrongly showing the first entry.
    tables_->setCurrentIndex(grade.lutName ? tables_->findData(QString::fromStdString(*grade.lutName)) : 0);
    customLoaded_->setVisible(grade.customLUTBookmark.has_value());
    // A grade that is already neutral has nothing to reset, so the button is greyed.
    reset_->setEnabled(!grade.isNeutral());
    showLoadError();
}

// Turns the chosen entry into an optional name: the marker entry gives no name, any other its own.
// An index without data yields a null string and changes nothing.
void ColorGradeInspector::chooseTable(int index)
{
    const QString value = tables_->itemData(index).toString();
    if (value.isNull())
        return;
    std::optional<std::string> name;
    if (value != QLatin1String(noneValue))
        name = value.toStdString();
    // The name is captured by value, so the function does not depend on this call's locals.
    // Clearing the bookmark in the same change keeps the clip from carrying two tables, and
    // picking the "none" entry therefore drops a custom file as well.
    onUpdate([name](Clip& changed) {
        changed.colorGrade.lutName = name;
        changed.colorGrade.customLUTBookmark.reset();
    });
}

// Asks for a file, checks that it loads as a table, makes a bookmark for it and only then changes
// the clip. A failure at either step sets the message and returns early, leaving the grade as it
// was.
void ColorGradeInspector::loadCustomLUT()
{
    QFileDialog dialog(this, localizedText("inspector.color.lut.dialogTitle"));
    dialog.setObjectName(QStringLiteral("customLUTDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({localizedText("inspector.color.lut.cubeFiles"), localizedText("inspector.color.lut.plainText")});
    // Cancelling returns before anything is touched, so an earlier error message stays visible
    // too.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::filesystem::path file = dialog.selectedFiles().constFirst().toStdString();
    // The table is read and checked here; the compositor reads it again through the bookmark.
    if (auto table = LUTLoader::load(file); !table) {
        loadError_ = localizedText("inspector.color.lut.loadFailed") + QString::fromStdString(table.error().message());
        showLoadError();
        return;
    }
    // A file that parses may still fail to give a bookmark; that is reported under the same
    // heading with its own reason.
    auto bookmark = FileBookmark::make(file);
    if (!bookmark) {
        loadError_ = localizedText("inspector.color.lut.loadFailed") + QString::fromStdString(bookmark.error().message);
        showLoadError();
        return;
    }
    // The mirror of chooseTable: the bookmark goes in and the built-in name goes out in one
    // change.
    onUpdate([data = *bookmark](Clip& changed) {
        changed.colorGrade.customLUTBookmark = data;
        changed.colorGrade.lutName.reset();
    });
    // Reached only when both the table and its bookmark succeeded, so this is where an older
    // failure stops being shown.
    loadError_.clear();
    showLoadError();
}

// Replaces the whole grade, table choice included, not just the slider fields, and drops the
// message of a failed load.
void ColorGradeInspector::resetGrade()
{
    onUpdate([](Clip& changed) { changed.colorGrade = ColorGrade::neutral(); });
    loadError_.clear();
    showLoadError();
}

// The line is hidden when there is no message, so that it takes no room in the column. Call it
// after each change of loadError_, since nothing else updates the label.
void ColorGradeInspector::showLoadError()
{
    errorLine_->setText(loadError_);
    errorLine_->setVisible(!loadError_.isEmpty());
}

// The sign is always printed: 0.5 gives "+0.50 EV" and 0 gives "+0.00 EV".
QString ColorGradeInspector::exposureReadout(double value)
{
    return QString::fromStdString(fmt::format("{:+.2f} EV", value));
}

// For factors, which carry no sign when positive: 1 gives "1.00".
QString ColorGradeInspector::factorReadout(double value)
{
    return QString::fromStdString(fmt::format("{:.2f}", value));
}

// For balances around zero, where the sign shows the direction: 0.25 gives "+0.25".
QString ColorGradeInspector::signedReadout(double value)
{
    return QString::fromStdString(fmt::format("{:+.2f}", value));
}

// Maps the balance to a temperature that falls as the value rises: 0 gives "6500 K", 1 gives "4000
// K" and -1 gives "9000 K".
QString ColorGradeInspector::kelvinReadout(double value)
{
    // std::round takes halves away from zero. A figure no slider can give (not finite, or
    // beyond a 64-bit integer) is printed as the rounded double.
    const double kelvin = std::round(6500.0 - 2500.0 * value);
    // Just under the largest 64-bit integer, about 9.22e18. Converting a double beyond that range
    // is undefined in C++, so such figures must not reach the cast below.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(kelvin) || std::fabs(kelvin) > kLimit)
        return QString::fromStdString(fmt::format("{:.0f} K", kelvin));
    return QString::fromStdString(fmt::format("{} K", static_cast<std::int64_t>(kelvin)));
}
