#pragma once

#include "Analysis/AutoRecompose.h"
#include "App/AnalysisEngines.h"
#include "Export/ExportConfiguration.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class ExportQueue;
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
    // custom: the project's canvas, offered where no other preset has its size.
    enum class Preset { web1080, web4K, socialSquare, socialVertical, gif, custom };
    enum class ContainerFormat { mp4, mov, gif };
    enum class VideoCodec { h264, hevc, prores };
    static constexpr std::array<Preset, 5> presets{Preset::web1080, Preset::web4K, Preset::socialSquare,
                                                   Preset::socialVertical, Preset::gif};
    static constexpr std::array<ContainerFormat, 3> containers{ContainerFormat::mp4, ContainerFormat::mov,
                                                               ContainerFormat::gif};
    static constexpr std::array<VideoCodec, 3> codecs{VideoCodec::h264, VideoCodec::hevc, VideoCodec::prores};

    static constexpr int sheetSize = 520;

    // The preset the sheet starts with for a project: the one of its canvas's size, else custom.
    static Preset startingPreset(const Project& project);

    // The pickers' item texts.
    static QString rawValue(Preset preset);
    static QString rawValue(ContainerFormat format);
    static QString rawValue(VideoCodec codec);
    static QString localizedLabel(Preset preset);
    static bool isSocial(Preset preset);

    // Summary values. `duration`: the project's length in seconds; none without a project.
    static QString resolutionLabel(Preset preset);
    static int frameRate(Preset preset);
    static QString frameRateLabel(Preset preset);
    static QString durationLabel(std::optional<double> duration);
    static QString estimatedSizeLabel(std::optional<double> duration, Preset preset, VideoCodec codec);

    // The file name the save dialog proposes: the project's name ("/" made "-") and the
    // container's extension.
    static QString proposedFileName(const std::string& projectName, ContainerFormat format);
    // That name made free in `folder`: "Demo.mp4", else "Demo 2.mp4", "Demo 3.mp4" and so on,
    // the first that no file there and no export in `queue` (if any) already has.
    static QString freeFileName(const QString& folder, const std::string& projectName, ContainerFormat format,
                                const ExportQueue* queue);

    // `session` takes the recomposition's change; it must outlive the run, which may
    // outlive the sheet. `recompose` is the root state's reframing engine.
    ExportSheetView(ProjectSession& session, std::shared_ptr<ProjectBundle> bundle, ExportQueue& queue,
                    QWidget* parent = nullptr, AnalysisEngines::Recompose recompose = AnalysisEngines::real().recompose);
    ~ExportSheetView() override;

    Preset preset() const { return preset_; }
    ContainerFormat format() const { return format_; }
    VideoCodec codec() const { return codec_; }
    bool includeAudio() const { return includeAudio_; }
    bool autoRecompose() const { return autoRecompose_; }
    AutoRecompose::Strategy recomposeStrategy() const { return strategy_; }
    bool isSocialPreset() const { return isSocial(preset_); }

    // A pressed preset row: the preset, then its container and codec.
    void choosePreset(Preset preset);
    void applyPreset(Preset preset);
    void setFormat(ContainerFormat format);
    void setCodec(VideoCodec codec);

    // The sheet's choices with a destination.
    ExportConfiguration configuration(const std::filesystem::path& outputURL) const;
    // Asks for the destination with a modal save dialog and queues the job; closes the
    // sheet unless the dialog was cancelled.
    void submitExport();

private:
    void build();
    void refresh();
    // The container and codec a preset starts with.
    void applyPresetFormat(Preset preset);
    // The preset as the export takes it: a named one, or the project's canvas.
    ExportConfiguration::Preset exportPreset(Preset preset) const;
    // The length of the output as the timeline's time map lays it out: gaps closed.
    std::optional<double> projectDuration() const;
    bool canExport() const;

    ProjectSession& session_;
    std::shared_ptr<ProjectBundle> bundle_;
    QPointer<ExportQueue> queue_;
    AnalysisEngines::Recompose reframe_;
    Preset preset_ = Preset::web1080;
    ContainerFormat format_ = ContainerFormat::mp4;
    VideoCodec codec_ = VideoCodec::h264;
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
};
