#include "UI/Sheets/ExportSheetView.h"

#include "App/UserFolders.h"

#include "Document/Project.h"
#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Export/ExportQueue.h"
#include "App/AutoRecomposeRun.h"
#include "UI/Design/Brand.h"
#include "UI/Design/Symbols.h"
#include "UI/Design/SystemFont.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Design/StyleKit.h"
#include "UI/Controls/SectionHeader.h"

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
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace {

using Preset = ExportSheetView::Preset;
using ContainerFormat = ExportSheetView::ContainerFormat;
using VideoCodec = ExportSheetView::VideoCodec;
using Strategy = AutoRecompose::Strategy;

QLabel* sheetSymbolLabel(std::string_view symbol, double size, const QColor& color, QWidget* parent)
{
    QLabel* label = symbolLabel(symbol, size, color, parent);
    label->setFixedSize(static_cast<int>(size) + 2, static_cast<int>(size) + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

struct PresetFacts {
    int width;
    int height;
    int frameRate;
    std::optional<double> bitRate;   // bits per second; none for the GIF preset
    const char* rawValue;
    const char* labelKey;
};

// The sheet's own copy of each preset's size, rate and bit rate.
PresetFacts facts(Preset preset)
{
    switch (preset) {
    case Preset::web1080: return {1920, 1080, 60, 12'000'000, "Web 1080p (60fps)", "export.preset.web1080"};
    case Preset::web4K: return {3840, 2160, 60, 48'000'000, "Web 4K (60fps)", "export.preset.web4K"};
    case Preset::socialSquare:
        return {1080, 1080, 60, 8'000'000, "Social Square (1080\u00d71080)", "export.preset.socialSquare"};
    case Preset::socialVertical:
        return {1080, 1920, 60, 8'000'000, "Social Vertical (1080\u00d71920)", "export.preset.socialVertical"};
    case Preset::custom:
        // The canvas's own values are the sheet's (exportPreset); these stand for none.
        return {0, 0, 0, std::nullopt, "Project Canvas", "export.preset.custom"};
    case Preset::gif: break;
    }
    return {800, 600, 24, std::nullopt, "GIF (loop)", "export.preset.gif"};
}

double codecFactor(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::h264: return 1.0;
    case VideoCodec::hevc: return 0.6;
    case VideoCodec::prores: break;
    }
    return 6.0;
}

QString strategyLabel(Strategy strategy)
{
    switch (strategy) {
    case Strategy::followCursor: return localizedText("Follow Cursor");
    case Strategy::centerWeighted: return localizedText("Center Weighted");
    case Strategy::faceTracking: break;
    }
    return localizedText("Face Tracking");
}

QString strategyDescription(Strategy strategy)
{
    switch (strategy) {
    case Strategy::followCursor: return QStringLiteral("Follows the mouse cursor. Best for screen recordings and tutorials.");
    case Strategy::centerWeighted: return QStringLiteral("Keeps a center crop with gentle panning. Safe for mixed content.");
    case Strategy::faceTracking: break;
    }
    return QStringLiteral("Tracks the largest face in frame. Best for webcam and talking-head footage.");
}

constexpr std::array<Strategy, 3> kStrategies{Strategy::followCursor, Strategy::centerWeighted, Strategy::faceTracking};

ExportConfiguration::Preset configurationPreset(Preset preset)
{
    switch (preset) {
    case Preset::web1080: return ExportConfiguration::Preset::web1080();
    case Preset::web4K: return ExportConfiguration::Preset::web4K();
    case Preset::socialSquare: return ExportConfiguration::Preset::socialSquare();
    case Preset::socialVertical: return ExportConfiguration::Preset::socialVertical();
    case Preset::gif:
    case Preset::custom: break;
    }
    return ExportConfiguration::Preset::gif();
}

QString extension(ContainerFormat format)
{
    switch (format) {
    case ContainerFormat::mp4: return QStringLiteral("mp4");
    case ContainerFormat::mov: return QStringLiteral("mov");
    case ContainerFormat::gif: break;
    }
    return QStringLiteral("gif");
}

QString nameFilter(ContainerFormat format)
{
    switch (format) {
    case ContainerFormat::mp4: return QStringLiteral("MPEG-4 movie (*.mp4)");
    case ContainerFormat::mov: return QStringLiteral("QuickTime movie (*.mov)");
    case ContainerFormat::gif: break;
    }
    return QStringLiteral("GIF image (*.gif)");
}

template <class Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& all, Enum value)
{
    return static_cast<int>(std::find(all.begin(), all.end(), value) - all.begin());
}

// One preset: a radio mark and the preset's label on a rounded highlight when chosen.
class PresetRow final : public QAbstractButton {
public:
    PresetRow(Preset preset, const QString& label, QWidget* parent) : QAbstractButton(parent), preset_(preset)
    {
        setObjectName(QStringLiteral("presetRow"));
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setText(label);
        setAccessibleName(text());
        setFont(systemFont(TextRole::caption, FontDesign::standard, QFont::Medium));
        setFixedHeight(fontMetrics().height() + 16);
    }
    QSize sizeHint() const override { return {200, fontMetrics().height() + 16}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, whiteAt(0.06));
        }
        const double glyph = 14;
        const QPixmap mark = Symbols::pixmap(isChecked() ? "largecircle.fill.circle" : "circle", glyph,
                                             isChecked() ? Brand::primary() : whiteAt(0.4), devicePixelRatioF());
        painter.drawPixmap(QPointF(12, (height() - glyph) / 2), mark);
        painter.setPen(whiteAt(0.85));
        painter.drawText(QRect(12 + 14 + 8, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    Preset preset_;
};

}   // namespace

QString ExportSheetView::rawValue(Preset preset) { return QString::fromUtf8(facts(preset).rawValue); }

QString ExportSheetView::rawValue(ContainerFormat format)
{
    switch (format) {
    case ContainerFormat::mp4: return QStringLiteral("MP4");
    case ContainerFormat::mov: return QStringLiteral("MOV");
    case ContainerFormat::gif: break;
    }
    return QStringLiteral("GIF");
}

QString ExportSheetView::rawValue(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::h264: return QStringLiteral("H.264");
    case VideoCodec::hevc: return QStringLiteral("HEVC (H.265)");
    case VideoCodec::prores: break;
    }
    return QStringLiteral("ProRes 422");
}

QString ExportSheetView::localizedLabel(Preset preset) { return localizedText(facts(preset).labelKey); }

bool ExportSheetView::isSocial(Preset preset) { return preset == Preset::socialSquare || preset == Preset::socialVertical; }

QString ExportSheetView::resolutionLabel(Preset preset)
{
    const PresetFacts f = facts(preset);
    return QStringLiteral("%1\u00d7%2").arg(f.width).arg(f.height);
}

int ExportSheetView::frameRate(Preset preset) { return facts(preset).frameRate; }

namespace {

QString framesPerSecondText(std::int64_t rate)
{
    const std::string format(localizedString("export.summary.fpsValue"));
    try {
        return QString::fromStdString(fmt::sprintf(format, static_cast<int>(rate)));
    } catch (const fmt::format_error&) {
        return QString::number(rate);   // a translation with a broken format
    }
}

}   // namespace

QString ExportSheetView::frameRateLabel(Preset preset) { return framesPerSecondText(frameRate(preset)); }

QString ExportSheetView::durationLabel(std::optional<double> duration)
{
    if (!duration || !std::isfinite(*duration))
        return QStringLiteral("\u2014");
    const long long whole = static_cast<long long>(std::trunc(std::max(*duration, 0.0)));
    return QString::fromStdString(fmt::format("{}:{:02d}", whole / 60, whole % 60));
}

QString ExportSheetView::estimatedSizeLabel(std::optional<double> duration, Preset preset, VideoCodec codec)
{
    const std::optional<double> bitRate = facts(preset).bitRate;
    if (!duration || !bitRate || !(*duration > 0) || !std::isfinite(*duration))
        return QStringLiteral("\u2014");
    const double bytes = *bitRate * *duration * 0.125 * codecFactor(codec);
    if (bytes < 1e6)
        return QString::fromStdString(fmt::format("~{:.0f} KB", bytes / 1024));
    if (bytes < 1e9)
        return QString::fromStdString(fmt::format("~{:.0f} MB", bytes / 1e6));
    return QString::fromStdString(fmt::format("~{:.1f} GB", bytes / 1e9));
}

QString ExportSheetView::proposedFileName(const std::string& projectName, ContainerFormat format)
{
    return QString::fromStdString(projectName).replace(QLatin1Char('/'), QLatin1Char('-')) + QLatin1Char('.')
           + extension(format);
}

QString ExportSheetView::freeFileName(const QString& folder, const std::string& projectName, ContainerFormat format,
                                      const ExportQueue* queue)
{
    const QString stem = QString::fromStdString(projectName).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QDir dir(folder);
    const auto taken = [&](const QString& name) {
        const QString path = dir.absoluteFilePath(name);
        if (QFileInfo::exists(path))
            return true;
        if (queue == nullptr)
            return false;
        const std::filesystem::path wanted = std::filesystem::path(path.toStdString()).lexically_normal();
        return std::any_of(queue->jobs().begin(), queue->jobs().end(), [&](const ExportQueue::Job& job) {
            return job.configuration.outputURL.lexically_normal() == wanted;
        });
    };
    QString name = proposedFileName(projectName, format);
    for (int number = 2; taken(name); ++number)
        name = stem + QLatin1Char(' ') + QString::number(number) + QLatin1Char('.') + extension(format);
    return name;
}

ExportSheetView::ExportSheetView(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, ExportQueue& queue,
                                 QWidget* parent, AnalysisEngines::Recompose recompose)
    : QDialog(parent), session_(session), bundle_(std::move(bundle)), queue_(&queue), reframe_(std::move(recompose))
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
        preset_ = startingPreset(bundle_->project());
        applyPresetFormat(preset_);
    }
    build();
    refresh();
}

ExportSheetView::~ExportSheetView() = default;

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
    for (std::size_t i = 0; i < presets.size(); ++i) {
        auto* row = new PresetRow(presets[i], localizedLabel(presets[i]), presetBox);
        connect(row, &QAbstractButton::clicked, this, [this, preset = presets[i]] { choosePreset(preset); });
        rows->addWidget(row);
        presetRows_[i] = row;
    }
    const ExportConfiguration::Preset canvas = exportPreset(Preset::custom);
    const QSizeF canvasSize = canvas.size();
    customRow_ = new PresetRow(Preset::custom,
                               localizedText("export.preset.custom")
                                   .arg(canvasSize.width())
                                   .arg(canvasSize.height())
                                   .arg(canvas.frameRate()),
                               presetBox);
    customRow_->setObjectName(QStringLiteral("customPresetRow"));
    connect(customRow_, &QAbstractButton::clicked, this, [this] { choosePreset(Preset::custom); });
    customRow_->setVisible(std::holds_alternative<ExportConfiguration::Preset::Custom>(canvas.value));
    rows->addWidget(customRow_);
    presetLayout->addLayout(rows);

    auto [formatBox, formatLayout] = section(localizedText("export.section.format"));
    auto* pickers = new QHBoxLayout;
    container_ = new QComboBox(formatBox);
    container_->setObjectName(QStringLiteral("containerPicker"));
    container_->setAccessibleName(localizedText("export.container"));
    for (ContainerFormat format : containers)
        container_->addItem(rawValue(format));
    codecPicker_ = new QComboBox(formatBox);
    codecPicker_->setObjectName(QStringLiteral("codecPicker"));
    codecPicker_->setAccessibleName(localizedText("export.codec"));
    for (VideoCodec codec : codecs)
        codecPicker_->addItem(rawValue(codec));
    connect(container_, &QComboBox::activated, this, [this](int index) { setFormat(containers.at(index)); });
    connect(codecPicker_, &QComboBox::activated, this, [this](int index) { setCodec(codecs.at(index)); });
    pickers->addWidget(container_);
    pickers->addWidget(codecPicker_);
    pickers->addStretch(1);
    formatLayout->addLayout(pickers);
    // The movie writer cannot put ProRes in an MPEG-4 file, so that pair is not offered.
    proresNote_ = textLabel(QStringLiteral("ProRes 422 needs the MOV container."), systemFont(TextRole::caption2),
                            whiteAt(0.45), formatBox);
    proresNote_->setObjectName(QStringLiteral("proresNote"));
    formatLayout->addWidget(proresNote_);

    auto [extrasBox, extrasLayout] = section(localizedText("export.section.extras"));
    extrasSection_ = extrasBox;
    extrasSection_->setObjectName(QStringLiteral("extrasSection"));
    audio_ = new QCheckBox(localizedText("export.includeAudio"), extrasBox);
    audio_->setObjectName(QStringLiteral("includeAudio"));
    connect(audio_, &QCheckBox::toggled, this, [this](bool on) { includeAudio_ = on; });
    extrasLayout->addWidget(audio_);

    auto [recomposeBox, recomposeLayout] = section(QStringLiteral("AUTO-RECOMPOSE"));
    recomposeSection_ = recomposeBox;
    recomposeSection_->setObjectName(QStringLiteral("recomposeSection"));
    recompose_ = new QCheckBox(localizedText("Auto-recompose to follow the action"), recomposeBox);
    recompose_->setObjectName(QStringLiteral("autoRecompose"));
    connect(recompose_, &QCheckBox::toggled, this, [this](bool on) {
        autoRecompose_ = on;
        refresh();
    });
    recomposeLayout->addWidget(recompose_);
    strategyPicker_ = new QWidget(recomposeBox);
    strategyPicker_->setObjectName(QStringLiteral("strategyPicker"));
    strategyPicker_->setAccessibleName(localizedText("Strategy"));
    strategyPicker_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,15); color: rgba(255,255,255,220);"
                                                  " border: 1px solid rgba(255,255,255,30); padding: 3px 8px; }"
                                                  "QPushButton:checked { background: %1; color: white; }")
                                       .arg(Brand::primary().name()));
    auto* segments = new QHBoxLayout(strategyPicker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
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
    const std::array<Tile, 4> tiles{{{"summaryResolution", "rectangle", "export.summary.resolution"},
                                     {"summaryFrameRate", "speedometer", "export.summary.frameRate"},
                                     {"summaryEstimatedSize", "internaldrive", "export.summary.estSize"},
                                     {"summaryDuration", "clock", "export.summary.duration"}}};
    QHBoxLayout* tileRow = nullptr;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i % 2 == 0) {
            tileRow = new QHBoxLayout;
            tileRow->setSpacing(14);
            summaryLayout->addLayout(tileRow);
        }
        auto* tile = new QFrame(summaryBox);
        tile->setObjectName(QLatin1String(tiles[i].name));
        tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,10); border-radius: 6px; }")
                                .arg(QLatin1String(tiles[i].name)));
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(10, 8, 10, 8);
        tileLayout->setSpacing(8);
        tileLayout->addWidget(sheetSymbolLabel(tiles[i].symbol, 12, whiteAt(0.5), tile));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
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
    overlapNote_ = textLabel(localizedText("export.summary.overlap"), systemFont(TextRole::caption2), whiteAt(0.55),
                             summaryBox);
    overlapNote_->setObjectName(QStringLiteral("overlapNote"));
    overlapNote_->setWordWrap(true);
    summaryLayout->addWidget(overlapNote_);

    auto* notice = new QFrame(page);
    notice->setObjectName(QStringLiteral("backgroundExportNotice"));
    QColor tint = Brand::primary();
    tint.setAlphaF(0.1f);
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
    scroll->setWidget(page);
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
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    footerRow->addWidget(closeButton);
    footerRow->addWidget(export_);
    column->addWidget(footer);
}

std::optional<double> ExportSheetView::projectDuration() const
{
    if (!bundle_)
        return std::nullopt;
    return timeMap(bundle_->project().timeline).length;
}

bool ExportSheetView::canExport() const { return bundle_ && !bundle_->project().timeline.clips.empty(); }

void ExportSheetView::choosePreset(Preset preset)
{
    preset_ = preset;
    applyPreset(preset);
}

void ExportSheetView::applyPreset(Preset preset)
{
    applyPresetFormat(preset);
    refresh();
}

void ExportSheetView::applyPresetFormat(Preset preset)
{
    switch (preset) {
    case Preset::web4K:
        format_ = ContainerFormat::mp4;
        codec_ = VideoCodec::hevc;
        break;
    case Preset::web1080:
    case Preset::socialSquare:
    case Preset::socialVertical:
    case Preset::custom:
        format_ = ContainerFormat::mp4;
        codec_ = VideoCodec::h264;
        break;
    case Preset::gif:
        format_ = ContainerFormat::gif;
        break;
    }
}

void ExportSheetView::setFormat(ContainerFormat format)
{
    // MPEG-4 is not offered while ProRes is the codec; the picker shows it disabled.
    if (!(format == ContainerFormat::mp4 && codec_ == VideoCodec::prores))
        format_ = format;
    refresh();
}

void ExportSheetView::setCodec(VideoCodec codec)
{
    codec_ = codec;
    if (codec == VideoCodec::prores && format_ == ContainerFormat::mp4)
        format_ = ContainerFormat::mov;
    refresh();
}

void ExportSheetView::refresh()
{
    for (std::size_t i = 0; i < presets.size(); ++i)
        presetRows_[i]->setChecked(presets[i] == preset_);
    customRow_->setChecked(preset_ == Preset::custom);
    container_->setCurrentIndex(indexOf(containers, format_));
    codecPicker_->setCurrentIndex(indexOf(codecs, codec_));
    const auto setItemEnabled = [](QComboBox& picker, int row, bool enabled) {
        if (auto* model = qobject_cast<QStandardItemModel*>(picker.model()))
            model->item(row)->setEnabled(enabled);
    };
    setItemEnabled(*codecPicker_, indexOf(codecs, VideoCodec::prores), format_ != ContainerFormat::mp4);
    setItemEnabled(*container_, indexOf(containers, ContainerFormat::mp4), codec_ != VideoCodec::prores);
    // A GIF has neither a video codec nor sound: their choices are not offered for it.
    const bool gif = format_ == ContainerFormat::gif;
    codecPicker_->setVisible(!gif);
    proresNote_->setVisible(format_ == ContainerFormat::mp4);
    audio_->setChecked(includeAudio_);
    extrasSection_->setVisible(!gif);

    recomposeSection_->setVisible(isSocialPreset());
    recompose_->setChecked(autoRecompose_);
    strategyPicker_->setVisible(autoRecompose_);
    strategyDescription_->setVisible(autoRecompose_);
    for (std::size_t i = 0; i < kStrategies.size(); ++i)
        strategyButtons_[i]->setChecked(kStrategies[i] == strategy_);
    strategyDescription_->setText(strategyDescription(strategy_));

    const std::optional<double> duration = projectDuration();
    overlapNote_->setVisible(bundle_ && timeMap(bundle_->project().timeline).overlaps);
    std::array<QString, 4> values{resolutionLabel(preset_), frameRateLabel(preset_),
                                  estimatedSizeLabel(duration, preset_, codec_), durationLabel(duration)};
    if (preset_ == Preset::custom) {
        const ExportConfiguration::Preset canvas = exportPreset(preset_);
        values[0] = QStringLiteral("%1\u00d7%2").arg(canvas.size().width()).arg(canvas.size().height());
        values[1] = framesPerSecondText(canvas.frameRate());
        const double bytes = duration && *duration > 0 && std::isfinite(*duration)
                                 ? double(canvas.bitRate()) * *duration * 0.125 * codecFactor(codec_)
                                 : -1;
        values[2] = bytes < 0 ? QStringLiteral("\u2014")
                    : bytes < 1e6 ? QString::fromStdString(fmt::format("~{:.0f} KB", bytes / 1024))
                    : bytes < 1e9 ? QString::fromStdString(fmt::format("~{:.0f} MB", bytes / 1e6))
                                  : QString::fromStdString(fmt::format("~{:.1f} GB", bytes / 1e9));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        tileValues_[i]->setText(values[i]);
        tiles_[i]->setAccessibleName(tileLabels_[i] + QStringLiteral(": ") + values[i]);
    }
    export_->setEnabled(canExport());
}

ExportConfiguration ExportSheetView::configuration(const std::filesystem::path& outputURL) const
{
    ExportConfiguration configuration;
    configuration.outputURL = outputURL;
    configuration.container = format_ == ContainerFormat::mp4   ? ExportConfiguration::Container::mp4
                              : format_ == ContainerFormat::mov ? ExportConfiguration::Container::mov
                                                                : ExportConfiguration::Container::gif;
    configuration.codec = codec_ == VideoCodec::h264   ? ExportConfiguration::Codec::h264
                          : codec_ == VideoCodec::hevc ? ExportConfiguration::Codec::hevc
                                                       : ExportConfiguration::Codec::prores;
    configuration.includeAudio = includeAudio_;
    configuration.preset = exportPreset(preset_);
    return configuration;
}

ExportConfiguration::Preset ExportSheetView::exportPreset(Preset preset) const
{
    if (preset != Preset::custom)
        return configurationPreset(preset);
    const Project* project = bundle_ ? &bundle_->project() : nullptr;
    return project ? presetForCanvas(QSizeF(project->canvasSize.width, project->canvasSize.height), project->frameRate)
                   : ExportConfiguration::Preset::web1080();
}

ExportSheetView::Preset ExportSheetView::startingPreset(const Project& project)
{
    const ExportConfiguration::Preset canvas =
        presetForCanvas(QSizeF(project.canvasSize.width, project.canvasSize.height), project.frameRate);
    for (const Preset preset : presets) {
        if (preset != Preset::gif && configurationPreset(preset) == canvas)
            return preset;
    }
    return std::holds_alternative<ExportConfiguration::Preset::Custom>(canvas.value) ? Preset::custom : Preset::web1080;
}

void ExportSheetView::submitExport()
{
    if (!bundle_ || !queue_)
        return;
    QFileDialog dialog(this, localizedText("export.savePanel.title"));
    dialog.setObjectName(QStringLiteral("exportSaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(format_));
    dialog.setDefaultSuffix(extension(format_));
    // Movies go to the user's Videos folder, whatever folder the process runs in; a name an
    // earlier export took is not proposed again.
    const QString videos = userFolder(UserFolder::videos);
    dialog.setDirectory(videos);
    dialog.selectFile(freeFileName(videos, bundle_->project().name, format_, queue_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::filesystem::path destination = dialog.selectedFiles().constFirst().toStdString();
    const ExportConfiguration chosen = configuration(destination);

    if (autoRecompose_ && isSocialPreset()) {
        const double aspect = preset_ == Preset::socialVertical ? 0.5625 : 1.0;
        // Outlives the sheet: holds the bundle and the queue, queues the job after the last clip.
        [](ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, QPointer<ExportQueue> queue,
           double targetAspect, Strategy strategy, ExportConfiguration configuration,
           AnalysisEngines::Recompose recompose) -> QCoro::Task<> {
            co_await applyAutoRecompose(session, bundle, targetAspect, strategy, std::move(recompose));
            if (queue)
                queue->enqueue(bundle, configuration);
        }(session_, bundle_, queue_, aspect, strategy_, chosen, reframe_);
    } else {
        queue_->enqueue(bundle_, chosen);
    }
    accept();
}
