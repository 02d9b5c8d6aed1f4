#pragma once

#include "Analysis/AutoRecompose.h"
#include "App/AnalysisEngines.h"
#include "Export/ExportConfiguration.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class ExportQueue;
class UserSettings;
class ProjectBundle;
class ProjectSession;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// The export sheet: preset, container and codec, audio, for the social presets an
// optional recomposition, a summary and the background-export notice. A GIF container
// hides the codec and the audio choices. Export asks for the destination (in the user's
// Videos folder, under a name no file or queued export has) and queues the job
// (recomposing first when asked), then closes the sheet.
// Window-modal, 520 × 520; its state is fresh for every sheet.
class ExportSheetView : public QDialog {
    Q_OBJECT
public:
    using Preset = ExportConfiguration::Preset;
    using Container = ExportConfiguration::Container;
    using Codec = ExportConfiguration::Codec;

    static constexpr int sheetSize = 520;

    // The label of a named preset's row.
    static QString localizedLabel(const Preset& preset);
    static bool isSocial(const Preset& preset);

    // Summary values. `duration`: the project's length in seconds; none without a project.
    static QString resolutionLabel(const Preset& preset);
    static QString frameRateLabel(const Preset& preset);
    static QString durationLabel(std::optional<double> duration);
    // None for a preset without a bit rate (the GIF one).
    static QString estimatedSizeLabel(std::optional<double> duration, const Preset& preset, Codec codec);
    // A GIF's size as measured on the project's frames (Exporter::measureGifBytes); none
    // while it is being measured or when it could not be.
    static QString estimatedGifSizeLabel(std::optional<double> measuredBytes);

    // The proposed file name made free in `folder`: "Demo.mp4", else "Demo 2.mp4",
    // "Demo 3.mp4" and so on, the first that no file there and no export in `queue` (if any)
    // already has.
    static QString freeFileName(const QString& folder, const std::string& projectName, Container format,
                                const ExportQueue* queue);

    // `session` takes the recomposition's change; it must outlive the run, which may
    // outlive the sheet. `recompose` is the root state's reframing engine.
    // `defaults` keeps the folder the save dialog last chose.
    ExportSheetView(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, ExportQueue& queue,
                    QWidget* parent = nullptr, AnalysisEngines::Recompose recompose = AnalysisEngines::real().recompose,
                    UserSettings* defaults = nullptr);
    ~ExportSheetView() override;

    // The project's canvas as a preset: a named one of its size, else a custom one; the
    // sheet starts with it and offers it as a row of its own where it is custom.
    const Preset& canvasPreset() const { return canvas_; }
    const Preset& preset() const { return preset_; }
    Container format() const { return format_; }
    Codec codec() const { return codec_; }
    bool includeAudio() const { return includeAudio_; }
    bool autoRecompose() const { return autoRecompose_; }
    AutoRecompose::Strategy recomposeStrategy() const { return strategy_; }
    bool isSocialPreset() const { return isSocial(preset_); }

    // A pressed preset row: the preset, then its container and codec.
    void choosePreset(const Preset& preset);
    void applyPreset(const Preset& preset);
    void setFormat(Container format);
    void setCodec(Codec codec);

    // The sheet's choices with a destination.
    ExportConfiguration configuration(const std::filesystem::path& outputPath) const;
    // Asks for the destination with a modal save dialog and queues the job; closes the
    // sheet unless the dialog was cancelled.
    void submitExport();
    // Where the save dialog opens.
    QString exportFolder() const;

private:
    void build();
    void refresh();
    // The container and codec a preset starts with.
    void applyPresetFormat(const Preset& preset);
    // The length of the output as the timeline's time map lays it out: gaps closed.
    std::optional<double> projectDuration() const;
    bool canExport() const;
    // The GIF size of the chosen preset, measured off the main thread once per preset; the
    // summary shows it when it comes.
    void measureGif();

    ProjectSession& session_;
    std::shared_ptr<ProjectBundle> bundle_;
    QPointer<ExportQueue> queue_;
    AnalysisEngines::Recompose reframe_;
    UserSettings* defaults_;
    Preset canvas_ = Preset::web1080();
    Preset preset_ = Preset::web1080();
    Container format_ = Container::mp4;
    Codec codec_ = Codec::h264;
    bool includeAudio_ = true;
    bool autoRecompose_ = false;
    AutoRecompose::Strategy strategy_ = AutoRecompose::Strategy::followCursor;

    std::array<QAbstractButton*, 5> presetRows_{};
    QAbstractButton* customRow_ = nullptr;   // shown only where the canvas has no preset's size
    QComboBox* container_ = nullptr;
    QComboBox* codecPicker_ = nullptr;
    QLabel* proresNote_ = nullptr;
    QCheckBox* audio_ = nullptr;
    QWidget* extrasSection_ = nullptr;
    QWidget* recomposeSection_ = nullptr;
    QCheckBox* recompose_ = nullptr;
    QWidget* strategyPicker_ = nullptr;
    std::array<QAbstractButton*, 3> strategyButtons_{};
    QLabel* strategyDescription_ = nullptr;
    std::array<QWidget*, 4> tiles_{};
    std::array<QLabel*, 4> tileValues_{};
    std::array<QString, 4> tileLabels_{};
    QLabel* overlapNote_ = nullptr;
    QPushButton* export_ = nullptr;

    struct GifMeasurement {
        Preset preset;
        std::optional<double> bytes;   // none while measuring, or when it failed
    };
    std::optional<GifMeasurement> gifSize_;
    // Set when the sheet goes: a measurement still running stops at its next stretch.
    std::shared_ptr<std::atomic<bool>> gifMeasurementStop_ = std::make_shared<std::atomic<bool>>(false);
};
