/*
 * Runs the dialog that picks preset, container, codec, sound and reframing, and queues the export.
 * The choices live in the sheet's members and the widgets mirror them: a handler changes a member
 * and, where the display depends on it, calls refresh(), which writes the state back to the
 * widgets. For a GIF, refresh() also starts a size measurement on a worker, whose answer returns
 * to the sheet's thread and refreshes it again. submitExport() turns the same members into a
 * configuration, asks for a destination, queues the job and closes the sheet.
 */
#include "UI/Sheets/ExportSheetView.h"

#include "App/UserFolders.h"

#include "Document/Project.h"
#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Export/ExportQueue.h"
#include "Export/Exporter.h"
#include "Export/GifExporter.h"
#include "App/QueueExport.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"
#include "UI/Sheets/PresetRow.h"
#include "Support/BackgroundPool.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace {

using Preset = ExportSheetView::Preset;
using Container = ExportSheetView::Container;
using Codec = ExportSheetView::Codec;
using Strategy = AutoRecompose::Strategy;

// The box is a fixed square two pixels larger than the symbol, 22 by 22 for size 20, so symbols of
// different widths take the same room and the texts beside them line up.
QLabel* sheetSymbolLabel(std::string_view symbol, double size, const QColor& color, QWidget* parent)
{
    QLabel* label = symbolLabel(symbol, size, color, parent);
    label->setFixedSize(static_cast<int>(size) + 2, static_cast<int>(size) + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString bytesLabel(double bytes)
{
    if (bytes < 1e6)
        return QString::fromStdString(fmt::format("~{:.0f} KB", bytes / 1024));
    // The unit is chosen by decimal thresholds: 12,345,678 bytes read "~12 MB" and 1,500,000,000
    // read "~1.5 GB".
    if (bytes < 1e9)
        return QString::fromStdString(fmt::format("~{:.0f} MB", bytes / 1e6));
    return QString::fromStdString(fmt::format("~{:.1f} GB", bytes / 1e9));
}

// Scales a preset's bit rate to the codec, with H.264 as 1. The switch has no default and the last
// codec leaves through break, so a compiler can still warn about an enumerator added later, while
// every path returns a value.
double codecFactor(Codec codec)
{
    switch (codec) {
    case Codec::h264: return 1.0;
    case Codec::hevc: return 0.6;
    case Codec::prores: break;
    }
    return 6.0;
}

QString strategyLabel(Strategy strategy)
{
    switch (strategy) {
    case Strategy::followCursor: return localizedText("export.sheet.followCursor");
    case Strategy::centerWeighted: return localizedText("export.sheet.centerWeighted");
    case Strategy::faceTracking: break;
    }
    return localizedText("export.sheet.faceTracking");
}

QString strategyDescription(Strategy strategy)
{
    switch (strategy) {
    case Strategy::followCursor: return localizedText("export.sheet.followCursor.description");
    case Strategy::centerWeighted: return localizedText("export.sheet.centerWeighted.description");
    case Strategy::faceTracking: break;
    }
    return localizedText("export.sheet.faceTracking.description");
}

// The order of the segments in the strategy picker. strategyButtons_ is filled and checked by the
// same index, so build() and refresh() both have to walk this array.
constexpr std::array<Strategy, 3> kStrategies{Strategy::followCursor, Strategy::centerWeighted, Strategy::faceTracking};

QString extension(Container format) { return QString::fromUtf8(ExportConfiguration::fileExtension(format)); }

QString nameFilter(Container format)
{
    switch (format) {
    case Container::mp4: return localizedText("export.saveFilter.mp4");
    case Container::mov: return localizedText("export.saveFilter.mov");
    case Container::gif: break;
    }
    return localizedText("export.saveFilter.gif");
}

// Gives the position of a value in the array its picker was filled from, which is also its row. A
// value that is absent gives N, one past the last row, so callers pass only values the array
// holds.
template <class Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& all, Enum value)
{
    return static_cast<int>(std::find(all.begin(), all.end(), value) - all.begin());
}

}   // namespace

// The translation key is put together from the preset's name(), so renaming a preset there also
// changes the key that is looked up.
QString ExportSheetView::localizedLabel(const Preset& preset)
{
    return localizedText(std::string("export.preset.").append(preset.name()));
}

bool ExportSheetView::isSocial(const Preset& preset)
{
    return preset == Preset::socialSquare() || preset == Preset::socialVertical();
}

// Sizes are rounded to whole pixels for display only: a width of 607.5 reads 608, while the preset
// keeps its fraction.
QString ExportSheetView::resolutionLabel(const Preset& preset)
{
    const QSizeF size = preset.size();
    return QStringLiteral("%1\u00d7%2").arg(qRound64(size.width())).arg(qRound64(size.height()));
}

namespace {

QString framesPerSecondText(std::int64_t rate)
{
    const std::string format(localizedString("export.summary.fpsValue"));
    // The format string comes from a translation, so it is checked only when it is used. A bad
    // placeholder makes fmt throw, and the bare number is shown instead of the exception leaving
    // refresh().
    try {
        return QString::fromStdString(fmt::sprintf(format, static_cast<int>(rate)));
    } catch (const fmt::format_error&) {
        return QString::number(rate);   // a translation with a broken format
    }
}

}   // namespace

QString ExportSheetView::frameRateLabel(const Preset& preset) { return framesPerSecondText(preset.frameRate()); }

QString ExportSheetView::durationLabel(std::optional<double> duration)
{
    if (!duration || !std::isfinite(*duration))
        return QStringLiteral("\u2014");
    // Fractions of a second are cut off, not rounded, and a negative length counts as zero.
    // Minutes are not carried into hours: 125.9 gives "2:05" and 3725 gives "62:05".
    const long long whole = static_cast<long long>(std::trunc(std::max(*duration, 0.0)));
    return QString::fromStdString(fmt::format("{}:{:02d}", whole / 60, whole % 60));
}

QString ExportSheetView::estimatedSizeLabel(std::optional<double> duration, const Preset& preset, Codec codec)
{
    const double bitRate = static_cast<double>(preset.bitRate());
    // The comparisons are written as !(x > 0) so that NaN is refused along with zero and negative
    // values; an infinite length passes them and needs the isfinite test.
    if (!duration || !(bitRate > 0) || !(*duration > 0) || !std::isfinite(*duration))
        return QStringLiteral("\u2014");
    // Bits per second times seconds, times 0.125 for bytes. At 8,000,000 bit/s, 60 seconds give
    // 60,000,000 bytes, shown as "~60 MB" for H.264, "~36 MB" for HEVC and "~360 MB" for ProRes.
    // Sound is not counted, so the audio box does not alter the estimate.
    return bytesLabel(bitRate * *duration * 0.125 * codecFactor(codec));
}

// Shows a dash as long as there is no measured number, which covers both a measurement still
// running and one that failed.
QString ExportSheetView::estimatedGifSizeLabel(std::optional<double> measuredBytes)
{
    if (!measuredBytes || !(*measuredBytes > 0) || !std::isfinite(*measuredBytes))
        return QStringLiteral("\u2014");
    return bytesLabel(*measuredBytes);
}

// Proposes the plain name first, then the same name with " 2", " 3" and so on, until one is
// neither on disk nor the target of a job in the queue. It reserves nothing: the name is free only
// at the moment of asking.
QString ExportSheetView::freeFileName(const QString& folder, const std::string& projectName, Container format,
                                      const ExportQueue* queue)
{
    const QDir dir(folder);
    const auto taken = [&](const QString& name) {
        const QString path = dir.absoluteFilePath(name);
        if (QFileInfo::exists(path))
            return true;
        // Without a queue only the disk decides.
        if (queue == nullptr)
            return false;
        // A queued job may not have created its file yet, so its output path is compared as well,
        // whatever state the job is in. Both paths are normalised as text, which makes "a/./b"
        // equal "a/b" but does not follow symbolic links.
        const std::filesystem::path wanted = std::filesystem::path(path.toStdString()).lexically_normal();
        return std::any_of(queue->jobs().begin(), queue->jobs().end(), [&](const ExportQueue::Job& job) {
            return job.configuration.outputPath.lexically_normal() == wanted;
        });
    };
    const auto numbered = [&](int number) {
        const std::string tag = number == 1 ? std::string() : " " + std::to_string(number);
        return QString::fromStdString(ExportConfiguration::proposedFileName(projectName, format, tag));
    };
    QString name = numbered(1);
    // Counting starts at 2 because number 1 is the name without a tag. With "Demo" and "Demo 2"
    // taken, the loop stops at "Demo 3".
    for (int number = 2; taken(name); ++number)
        name = numbered(number);
    return name;
}

ExportSheetView::ExportSheetView(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, ExportQueue& queue,
                                 QWidget* parent, AnalysisEngines::Recompose recompose, UserSettings* defaults)
    : QDialog(parent)
    , session_(session)
    , bundle_(std::move(bundle))
    , queue_(&queue)
    , reframe_(std::move(recompose))
    , defaults_(defaults)
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(localizedText("export.title"));
    setFixedSize(sheetSize, sheetSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::surface());
    setPalette(palette);
    if (bundle_) {
        // The project's canvas chooses where the sheet starts, with that preset's format.
        const Project& project = bundle_->project();
        canvas_ = presetForCanvas(QSizeF(project.canvasSize.width, project.canvasSize.height), project.frameRate);
        preset_ = canvas_;
        applyPresetFormat(preset_);
    }
    // build() reads canvas_ for the custom row, so the starting preset has to be settled before
    // it, and refresh() uses the widgets without null checks, so it has to come after.
    build();
    refresh();
}

// Tells a running measurement to give up and does not wait for it. The worker holds its own copy
// of the flag's pointer and nothing of the sheet, so it can go on reading the flag while the sheet
// goes away.
ExportSheetView::~ExportSheetView() { gifMeasurementStop_->store(true); }

// Measures the GIF size for the current preset in the background, at most once in a row for the
// same preset. refresh() calls it on every pass while the container is GIF, so repeated calls have
// to be cheap.
void ExportSheetView::measureGif()
{
    // An entry for this preset means the measurement is running, done or failed. A failed one is
    // therefore not repeated until another preset has been measured in between.
    if (!bundle_ || (gifSize_ && gifSize_->preset == preset_))
        return;
    // The entry is stored before the work starts. It marks the preset as handled, so refreshes
    // that come while the worker runs do not start a second one, and it replaces the number of the
    // previous preset.
    gifSize_ = GifMeasurement{preset_, std::nullopt};
    // What a frame of a GIF takes depends on what it shows (a still page and a pointer, or
    // full motion differ a hundredfold): the size is measured on the project's own frames.
    ExportConfiguration config = configuration({});
    // The source and the configuration are taken here, on the calling thread, and captured by
    // value, so the worker reads neither bundle_ nor the choices the user may be changing. The
    // stop callback is handed to the exporter to be polled.
    QFuture<Result<double, ExporterError>> measuring = QtConcurrent::run(
        &backgroundPool(), [source = ExportSource::of(*bundle_), config, stop = gifMeasurementStop_] {
            return Exporter::measureGifBytes(source, config, [stop] { return stop->load(); });
        });
    // With the sheet as context, the continuation runs on the sheet's thread, where touching
    // widgets is allowed, and it is not run once the sheet is destroyed.
    measuring.then(this, [this, preset = preset_](Result<double, ExporterError> measured) {
        // The user may have moved on while the worker ran. If preset A was being measured and
        // gifSize_ now belongs to B, the answer for A is dropped so that it cannot appear under B.
        if (!gifSize_ || gifSize_->preset != preset)
            return;
        if (measured)
            gifSize_->bytes = *measured;
        // This calls measureGif() again when the container is still GIF, but the entry for the
        // preset exists by now, so it returns at once and the two do not chase each other.
        refresh();
    });
}

// Creates the widgets and their connections once: a fixed header, a scrolling page of sections and
// a fixed footer. Choices are not shown here; refresh() fills in checks, values and visibility
// afterwards.
void ExportSheetView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 16);
    headerRow->addWidget(sheetSymbolLabel("square.and.arrow.up", 20, whiteAt(0.85), header));
    auto* title = textLabel(localizedText("export.title"), systemFont(TextRole::title3, FontDesign::standard, QFont::DemiBold),
                            Qt::white, header);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("exportSheetClose"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    close->setIcon(QIcon(Symbols::pixmap("xmark.circle.fill", 18, whiteAt(0.4), devicePixelRatioF())));
    close->setIconSize(QSize(18, 18));
    // The button has only an icon, so without this name a screen reader would have nothing to say
    // for it.
    close->setAccessibleName(localizedText("common.close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(hairlineDivider(this));

    // Sections
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(20);

    // Appends a titled section to the page and returns its box and inner layout. Sections appear
    // in the order of the calls, and because the heading sits inside the box, hiding the box hides
    // the heading too.
    auto section = [&](const QString& titleText) {
        auto* box = new QWidget(page);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(sectionHeader(titleText, box));
        sections->addWidget(box);
        return std::pair{box, layout};
    };

    auto [presetBox, presetLayout] = section(localizedText("export.section.preset"));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    // Row i belongs to preset i of this array, and refresh() relies on the same order when it
    // checks the rows.
    const std::array<Preset, 5> presets = Preset::all();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        auto* row = new PresetRow(localizedLabel(presets[i]), presetBox);
        // The preset is captured by value because the array is local to build() and is gone by the
        // time a row is clicked.
        connect(row, &QAbstractButton::clicked, this, [this, preset = presets[i]] { choosePreset(preset); });
        rows->addWidget(row);
        presetRows_[i] = row;
    }
    const QSizeF canvasSize = canvas_.size();
    customRow_ = new PresetRow(localizedText("export.preset.custom")
                                   .arg(canvasSize.width())
                                   .arg(canvasSize.height())
                                   .arg(canvas_.frameRate()),
                               presetBox);
    customRow_->setObjectName(QStringLiteral("customPresetRow"));
    connect(customRow_, &QAbstractButton::clicked, this, [this] { choosePreset(canvas_); });
    // The row is created even when it is not needed and merely hidden, so refresh() can set its
    // check without a null test. A click goes back to canvas_, the preset the sheet started with,
    // whatever was chosen since.
    customRow_->setVisible(std::holds_alternative<Preset::Custom>(canvas_.value));
    rows->addWidget(customRow_);
    presetLayout->addLayout(rows);

    auto [formatBox, formatLayout] = section(localizedText("export.section.format"));
    auto* pickers = new QHBoxLayout;
    container_ = new QComboBox(formatBox);
    container_->setObjectName(QStringLiteral("containerPicker"));
    container_->setAccessibleName(localizedText("export.container"));
    // Rows follow the order of ExportConfiguration::containers, so a row number and an array index
    // are the same thing: the handler below reads the array by row, and refresh() finds the row
    // with indexOf(). The codec picker works the same way.
    for (Container format : ExportConfiguration::containers)
        container_->addItem(QString::fromUtf8(ExportConfiguration::displayName(format)));
    codecPicker_ = new QComboBox(formatBox);
    codecPicker_->setObjectName(QStringLiteral("codecPicker"));
    codecPicker_->setAccessibleName(localizedText("export.codec"));
    for (Codec codec : ExportConfiguration::codecs)
        codecPicker_->addItem(QString::fromUtf8(ExportConfiguration::displayName(codec)));
    // activated is sent only when the user picks a row, unlike currentIndexChanged. That lets
    // refresh() set the current row without being sent back into setFormat() or setCodec().
    connect(container_, &QComboBox::activated, this,
            [this](int index) { setFormat(ExportConfiguration::containers.at(index)); });
    connect(codecPicker_, &QComboBox::activated, this,
            [this](int index) { setCodec(ExportConfiguration::codecs.at(index)); });
    pickers->addWidget(container_);
    pickers->addWidget(codecPicker_);
    pickers->addStretch(1);
    formatLayout->addLayout(pickers);
    // The movie writer cannot put ProRes in an MPEG-4 file, so that pair is not offered.
    proresNote_ = textLabel(localizedText("export.proresNote"), systemFont(TextRole::caption2),
                            whiteAt(0.45), formatBox);
    proresNote_->setObjectName(QStringLiteral("proresNote"));
    formatLayout->addWidget(proresNote_);

    auto [extrasBox, extrasLayout] = section(localizedText("export.section.extras"));
    extrasSection_ = extrasBox;
    extrasSection_->setObjectName(QStringLiteral("extrasSection"));
    audio_ = new QCheckBox(localizedText("export.includeAudio"), extrasBox);
    audio_->setObjectName(QStringLiteral("includeAudio"));
    // No refresh is needed, since nothing else on the sheet depends on the sound choice.
    connect(audio_, &QCheckBox::toggled, this, [this](bool on) { includeAudio_ = on; });
    extrasLayout->addWidget(audio_);

    auto [recomposeBox, recomposeLayout] = section(localizedText("export.section.recompose"));
    recomposeSection_ = recomposeBox;
    recomposeSection_->setObjectName(QStringLiteral("recomposeSection"));
    recompose_ = new QCheckBox(localizedText("export.sheet.autoRecomposeFollowAction"), recomposeBox);
    recompose_->setObjectName(QStringLiteral("autoRecompose"));
    // toggled also fires when refresh() sets the box, but only if the state really changes. The
    // nested call then stores the value the member already had, and the next setChecked() is
    // silent, so the recursion ends after one step.
    connect(recompose_, &QCheckBox::toggled, this, [this](bool on) {
        autoRecompose_ = on;
        refresh();
    });
    recomposeLayout->addWidget(recompose_);
    strategyPicker_ = new QWidget(recomposeBox);
    strategyPicker_->setObjectName(QStringLiteral("strategyPicker"));
    strategyPicker_->setAccessibleName(localizedText("export.sheet.strategy"));
    strategyPicker_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,15); color: rgba(255,255,255,220);"
                                                  " border: 1px solid rgba(255,255,255,30); padding: 3px 8px; }"
                                                  "QPushButton:checked { background: %1; color: white; }")
                                       .arg(Brand::primary().name()));
    auto* segments = new QHBoxLayout(strategyPicker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default, so exactly one segment stays checked after a click.
    // The segments listen to clicked, which setChecked() does not send, so refresh() does not
    // trigger their handlers.
    auto* group = new QButtonGroup(strategyPicker_);
    for (std::size_t i = 0; i < kStrategies.size(); ++i) {
        auto* segment = new QPushButton(strategyLabel(kStrategies[i]), strategyPicker_);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setFont(systemFont(TextRole::caption));
        group->addButton(segment);
        connect(segment, &QPushButton::clicked, this, [this, strategy = kStrategies[i]] {
            strategy_ = strategy;
            refresh();
        });
        segments->addWidget(segment);
        strategyButtons_[i] = segment;
    }
    recomposeLayout->addWidget(strategyPicker_);
    strategyDescription_ = textLabel(QString(), systemFont(TextRole::caption2), whiteAt(0.45), recomposeBox);
    strategyDescription_->setObjectName(QStringLiteral("strategyDescription"));
    strategyDescription_->setWordWrap(true);
    recomposeLayout->addWidget(strategyDescription_);

    auto [summaryBox, summaryLayout] = section(localizedText("export.section.summary"));
    summaryLayout->setSpacing(8);
    struct Tile {
        const char* name;
        std::string_view symbol;
        const char* labelKey;
    };
    // The order is fixed by refresh(), which fills the tiles by index: resolution, frame rate,
    // size, duration. Moving a tile here means moving its value there.
    const std::array<Tile, 4> tiles{{{"summaryResolution", "rectangle", "export.summary.resolution"},
                                     {"summaryFrameRate", "speedometer", "export.summary.frameRate"},
                                     {"summaryEstimatedSize", "internaldrive", "export.summary.estSize"},
                                     {"summaryDuration", "clock", "export.summary.duration"}}};
    QHBoxLayout* tileRow = nullptr;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Even indexes open a new row, which gives two rows of two: tiles 0 and 1, then 2 and 3.
        // tileRow is set on the first pass, before it is used.
        if (i % 2 == 0) {
            tileRow = new QHBoxLayout;
            tileRow->setSpacing(14);
            summaryLayout->addLayout(tileRow);
        }
        auto* tile = new QFrame(summaryBox);
        tile->setObjectName(QLatin1String(tiles[i].name));
        // The rule names the tile's own object, so the background and rounded corners do not
        // spread to the labels inside, which are frames as well.
        tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,10); border-radius: 6px; }")
                                .arg(QLatin1String(tiles[i].name)));
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(10, 8, 10, 8);
        tileLayout->setSpacing(8);
        tileLayout->addWidget(sheetSymbolLabel(tiles[i].symbol, 12, whiteAt(0.5), tile));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        // The label is kept because refresh() joins it with the value to form the tile's
        // accessible name.
        tileLabels_[i] = localizedText(tiles[i].labelKey);
        QFont labelFont = systemFont(TextRole::caption2, FontDesign::standard, QFont::DemiBold);
        labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        texts->addWidget(textLabel(tileLabels_[i], labelFont, whiteAt(0.45), tile));
        tileValues_[i] = textLabel(QString(), systemFont(TextRole::caption, FontDesign::monospaced, QFont::Medium),
                                   whiteAt(0.85), tile);
        texts->addWidget(tileValues_[i]);
        tileLayout->addLayout(texts);
        tileLayout->addStretch(1);
        tileRow->addWidget(tile, 1);
        tiles_[i] = tile;
    }
    overlapNote_ = textLabel(QString(), systemFont(TextRole::caption2), whiteAt(0.55),
                             summaryBox);
    overlapNote_->setObjectName(QStringLiteral("overlapNote"));
    overlapNote_->setWordWrap(true);
    summaryLayout->addWidget(overlapNote_);

    auto* notice = new QFrame(page);
    notice->setObjectName(QStringLiteral("backgroundExportNotice"));
    QColor tint = Brand::primary();
    tint.setAlphaF(0.1f);
    // The colour is written with its alpha. The default form of name() leaves the alpha out, and
    // the notice would be filled with the solid brand colour.
    notice->setStyleSheet(QStringLiteral("QFrame#backgroundExportNotice { background: %1; border-radius: 8px; }")
                              .arg(tint.name(QColor::HexArgb)));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 12, 12, 12);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(sheetSymbolLabel("tray.and.arrow.up.fill", 16, Brand::primary(), notice));
    auto* noticeTexts = new QVBoxLayout;
    noticeTexts->setSpacing(2);
    noticeTexts->addWidget(textLabel(localizedText("export.bgExport.title"),
                                     systemFont(TextRole::caption, FontDesign::standard, QFont::DemiBold), whiteAt(0.9), notice));
    auto* body = textLabel(localizedText("export.bgExport.body"), systemFont(TextRole::caption), whiteAt(0.55), notice);
    body->setWordWrap(true);
    noticeTexts->addWidget(body);
    noticeRow->addLayout(noticeTexts, 1);
    sections->addWidget(notice);
    sections->addStretch(1);
    // The page is handed over only now that its layout is in place; a scroll area does not show a
    // widget whose layout is added later.
    scroll->setWidget(page);
    // This has to follow setWidget(), which turns the page's background fill on. With both fills
    // off, the surface colour of the dialog shows through.
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(hairlineDivider(this));

    // Footer
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 14, 20, 14);
    footerRow->addStretch(1);
    auto* closeButton = new QPushButton(localizedText("common.close"), footer);
    closeButton->setObjectName(QStringLiteral("exportSheetCloseButton"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    export_ = new QPushButton(QIcon(Symbols::pixmap("square.and.arrow.up", 14, Qt::white, devicePixelRatioF())),
                              localizedText("export.exportButton"), footer);
    export_->setObjectName(QStringLiteral("exportButton"));
    export_->setFont(systemFont(TextRole::body, FontDesign::standard, QFont::DemiBold));
    export_->setAccessibleName(localizedText("export.exportButton"));
    export_->setAccessibleDescription(localizedText("export.exportButton.hint"));
    export_->setStyleSheet(QStringLiteral("QPushButton#exportButton { background: %1; color: white; border-radius: 6px;"
                                          " padding: 4px 14px; }"
                                          "QPushButton#exportButton:disabled { background: rgba(255,255,255,25);"
                                          " color: rgba(255,255,255,90); }")
                               .arg(Brand::primary().name()));
    connect(export_, &QPushButton::clicked, this, &ExportSheetView::submitExport);
    // Return belongs to no button of this sheet.
    for (QPushButton* button : {closeButton, export_}) {
        // Push buttons in a dialog are auto-default unless told otherwise, so clearing the default
        // flag alone would still let Return press one. The strategy segments give up auto-default
        // for the same reason.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    footerRow->addWidget(closeButton);
    footerRow->addWidget(export_);
    column->addWidget(footer);
}

// The length comes from the time map of the timeline and is worked out anew on each call; it is
// empty without a project, which the labels show as a dash.
std::optional<double> ExportSheetView::projectDuration() const
{
    if (!bundle_)
        return std::nullopt;
    return timeMap(bundle_->project().timeline).length;
}

// A project without clips has nothing to write, so the Export button is disabled for it. The
// bundle is tested first because the sheet can exist without one.
bool ExportSheetView::canExport() const { return bundle_ && !bundle_->project().timeline.clips.empty(); }

// preset_ is set first because refresh(), reached through applyPreset(), reads the member and not
// the argument. Choosing a preset also replaces a container or codec the user had picked by hand.
void ExportSheetView::choosePreset(const Preset& preset)
{
    preset_ = preset;
    applyPreset(preset);
}

void ExportSheetView::applyPreset(const Preset& preset)
{
    applyPresetFormat(preset);
    refresh();
}

// Sets codec and container without refreshing, which is why the constructor can call it before the
// widgets exist.
void ExportSheetView::applyPresetFormat(const Preset& preset)
{
    // The GIF preset keeps the codec; a movie starts with H.264, 4K with HEVC.
    if (preset != Preset::gif())
        codec_ = preset == Preset::web4K() ? Codec::hevc : Codec::h264;
    // The container is derived last because it depends on the codec just chosen.
    format_ = ExportConfiguration::containerFor(preset, codec_);
}

void ExportSheetView::setFormat(Container format)
{
    // A container that cannot hold the codec is not offered; the picker shows it disabled.
    if (ExportConfiguration::carries(format, codec_))
        format_ = format;
    // The refresh runs after a refusal too: the picker already shows the row that was picked and
    // has to be put back to the format still in force.
    refresh();
}

// Here the codec wins: if the current container cannot hold it, the container is changed to one
// that suits it. setFormat() does the opposite and refuses the container, so after either call the
// pair fits if it did before.
void ExportSheetView::setCodec(Codec codec)
{
    codec_ = codec;
    if (!ExportConfiguration::carries(format_, codec))
        format_ = ExportConfiguration::containerFor(codec);
    refresh();
}

// Writes the state to the widgets, and is run after each change that affects them. It can be
// called at any time after build(), and calling it twice changes nothing more. For a GIF it may
// also start the size measurement.
void ExportSheetView::refresh()
{
    const std::array<Preset, 5> presets = Preset::all();
    for (std::size_t i = 0; i < presets.size(); ++i)
        presetRows_[i]->setChecked(presets[i] == preset_);
    customRow_->setChecked(std::holds_alternative<Preset::Custom>(preset_.value));
    container_->setCurrentIndex(indexOf(ExportConfiguration::containers, format_));
    codecPicker_->setCurrentIndex(indexOf(ExportConfiguration::codecs, codec_));
    // Single rows can be disabled only through QStandardItemModel, the model a combo box has by
    // default; with another model the cast gives null and the rows stay enabled.
    const auto setItemEnabled = [](QComboBox& picker, int row, bool enabled) {
        if (auto* model = qobject_cast<QStandardItemModel*>(picker.model()))
            model->item(row)->setEnabled(enabled);
    };
    // Each list is judged against the current choice in the other. With MP4 chosen the ProRes row
    // is disabled, so the user first picks a container that carries ProRes and then the codec.
    for (Codec codec : ExportConfiguration::codecs)
        setItemEnabled(*codecPicker_, indexOf(ExportConfiguration::codecs, codec), ExportConfiguration::carries(format_, codec));
    for (Container format : ExportConfiguration::containers)
        setItemEnabled(*container_, indexOf(ExportConfiguration::containers, format), ExportConfiguration::carries(format, codec_));
    // A GIF has neither a video codec nor sound: their choices are not offered for it.
    const bool gif = format_ == Container::gif;
    codecPicker_->setVisible(!gif);
    proresNote_->setVisible(!ExportConfiguration::carries(format_, Codec::prores));
    audio_->setChecked(includeAudio_);
    extrasSection_->setVisible(!gif);

    // Only the section is hidden for other presets. autoRecompose_ keeps its value, so the choice
    // is back when a social preset is chosen again, and submitExport() has to test both.
    recomposeSection_->setVisible(isSocialPreset());
    recompose_->setChecked(autoRecompose_);
    strategyPicker_->setVisible(autoRecompose_);
    strategyDescription_->setVisible(autoRecompose_);
    for (std::size_t i = 0; i < kStrategies.size(); ++i)
        strategyButtons_[i]->setChecked(kStrategies[i] == strategy_);
    strategyDescription_->setText(strategyDescription(strategy_));

    const std::optional<double> duration = projectDuration();
    // Each clip the file does not show where it is covered, by name and times.
    QStringList covered;
    if (bundle_) {
        const Timeline& timeline = bundle_->project().timeline;
        // clipIndex refers to the clips of the very timeline the map was made from, so both are
        // read from the same object. Times are shown with one decimal: 12.34 reads "12.3".
        for (const TimeMapCover& cover : timeMap(timeline).covers)
            covered << localizedText("export.summary.coveredClip")
                           .arg(QString::fromStdString(timeline.clips[cover.clipIndex].name))
                           .arg(QString::number(cover.timelineStart, 'f', 1))
                           .arg(QString::number(cover.timelineEnd(), 'f', 1));
    }
    overlapNote_->setText(localizedText("export.summary.covered").arg(covered.join(QStringLiteral("; "))));
    overlapNote_->setVisible(!covered.isEmpty());
    // The order matches the tiles made in build(). For a GIF the first three entries are replaced
    // below, and the duration stays.
    std::array<QString, 4> values{resolutionLabel(preset_), frameRateLabel(preset_),
                                  estimatedSizeLabel(duration, preset_, codec_), durationLabel(duration)};
    if (format_ == Container::gif) {
        // A GIF says what it writes: the project's proportions in the preset's box, at the
        // rate its frames can hold.
        const Size canvas = bundle_ ? bundle_->project().canvasSize : Size{};
        const Preset written = writtenGifPreset(preset_, QSizeF(canvas.width, canvas.height));
        values[0] = resolutionLabel(written);
        values[1] = frameRateLabel(written);
        // This comes before gifSize_ is read, because it discards the entry of another preset. The
        // tile then shows a dash until the worker reports and the sheet refreshes.
        measureGif();
        values[2] = estimatedGifSizeLabel(gifSize_ && gifSize_->preset == preset_ ? gifSize_->bytes : std::nullopt);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        tileValues_[i]->setText(values[i]);
        // Gives a screen reader the whole tile in one phrase, the label followed by its value.
        tiles_[i]->setAccessibleName(tileLabels_[i] + QStringLiteral(": ") + values[i]);
    }
    export_->setEnabled(canExport());
}

// Bundles the current choices with a destination. measureGif() passes an empty path,
// submitExport() the file the user chose. The codec and the sound flag are passed on for a GIF as
// well, although the sheet hides them.
ExportConfiguration ExportSheetView::configuration(const std::filesystem::path& outputPath) const
{
    return ExportConfiguration{outputPath, format_, codec_, includeAudio_, preset_};
}

// Picks the folder in which the save dialog opens. It uses bundle_ without a check, so the caller
// has to make sure there is a project.
QString ExportSheetView::exportFolder() const
{
    std::error_code failed;
    // The overload with an error code does not throw. A failure is left aside here, since the
    // folder is only where the dialog starts and the user can choose another.
    std::filesystem::create_directories(bundle_->exportDirectory(), failed);   // an older bundle may lack it
    const QString own = QString::fromStdString(bundle_->exportDirectory().string());
    const QString last = rememberedFolder(defaults_, DialogFolder::exportMovie, own);
    // Another project's exports folder is not this project's place.
    const QFileInfo lastInfo(last);
    // A folder counts as a project's own when it is called "exports" and its parent carries the
    // project suffix. A plain Movies/exports folder fails the second test and is kept as the
    // user's choice.
    if (lastInfo.fileName() == QLatin1String("exports") && QFileInfo(lastInfo.path()).suffix() == QLatin1String("velnorscreen"))
        return rememberedFolder(nullptr, DialogFolder::exportMovie, own);
    return last;
}

void ExportSheetView::submitExport()
{
    // This is the check that exportFolder() and the uses of bundle_ below depend on.
    if (!bundle_ || !queue_)
        return;
    QFileDialog dialog(this, localizedText("export.savePanel.title"));
    dialog.setObjectName(QStringLiteral("exportSaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(format_));
    // Added by the dialog when the user types a name without an extension.
    dialog.setDefaultSuffix(extension(format_));
    // Movies go to the project's own exports folder, or where the user last sent one other
    // than a project's; a name an earlier export took is not proposed again.
    const QString folder = exportFolder();
    dialog.setDirectory(folder);
    dialog.selectFile(freeFileName(folder, bundle_->project().name, format_, queue_));
    // Cancelling returns before anything is remembered or queued, and the sheet stays open with
    // its choices intact.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::filesystem::path destination = dialog.selectedFiles().constFirst().toStdString();
    // Runs only after the dialog was accepted, and is given the path of the file, not of its
    // folder.
    rememberFolder(defaults_, DialogFolder::exportMovie, destination);
    std::optional<ExportReframing> reframing;
    // The box may still be ticked from a social preset chosen earlier while its section is now
    // hidden. Without the second test, a preset such as 4K would be reframed with no sign of it on
    // the sheet.
    if (autoRecompose_ && isSocialPreset())
        reframing = ExportReframing{strategy_, reframe_};
    // The configuration is built at this moment, from the same members the sheet displays, and the
    // job shares the project bundle. The sheet can therefore close right after.
    queueExport(session_, *queue_, bundle_, configuration(destination), std::move(reframing));
    accept();
}
