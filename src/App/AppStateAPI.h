#pragma once

#include "App/AutomationPort.h"

#include <QObject>

class AppState;

// The root state as the automation server and the agent's tool executor reach it. The
// root state's own members of the same names keep their shapes (shared bundles, coroutine
// tasks); this object owned by the root state answers in the interface's shapes and
// forwards every call, so that holders refer to it weakly and find it gone with the root
// state.
//
// The members are defined by topic: AppStateAPI.cpp (status, settings, windows and
// recording), AppStateAPIProject.cpp (projects and imports), AppStateAPIClips.cpp (clip
// edits), AppStateAPIRecording.cpp (sources, the window, the start without countdown),
// AppStateAPIAnalysis.cpp (the analyses), AppStateAPIExport.cpp (exports).
class AppStateAPI final : public QObject, public AutomationPort {
public:
    explicit AppStateAPI(AppState& state);
    ~AppStateAPI() override;

    // ---- read
    ProjectBundle* currentBundle() const override;
    bool isRecording() const override;
    bool isCaptureStartingOrStopping() const override;
    bool isExporting() const override;
    bool isImporting() const override;
    AppScreen screen() const override;
    std::optional<std::string> lastRecordingDiskFull() const override;
    ExportQueue& exportQueue() override;
    LiveState& liveState() override;

    // ---- read and write
    std::vector<CaptureSource> availableSources() const override;
    void setAvailableSources(std::vector<CaptureSource> sources) override;
    std::optional<std::string> selectedSourceID() const override;
    void setSelectedSourceID(std::optional<std::string> id) override;
    bool includesMicrophone() const override;
    void setIncludesMicrophone(bool included) override;
    bool includesSystemAudio() const override;
    void setIncludesSystemAudio(bool included) override;
    bool includesCamera() const override;
    bool isFilmingCamera() const override;
    void setIncludesCamera(bool included) override;
    std::filesystem::path recordingsRootDirectory() const override;
    void setRecordingsRootDirectory(std::filesystem::path folder) override;
    std::filesystem::path defaultRecordingsRootDirectory() const override;

    // ---- operations: status, windows, recording (AppStateAPI.cpp)
    QFuture<void> openProject(const std::filesystem::path& bundleFolder) override;
    ObsLiveClient& ensureLiveClient() override;
    QFuture<void> stopCapture() override;

    // ---- projects and imports (AppStateAPIProject.cpp)
    QFuture<Result<void, ApiError>> importVideo(const QUrl& url) override;
    QFuture<Result<void, ApiError>> importAudio(const QUrl& url) override;
    Result<ProjectBundle*, ApiError> createProject(const std::string& name, std::int64_t width, std::int64_t height,
                                                   std::int64_t frameRate) override;

    // ---- clip edits (AppStateAPIClips.cpp)
    Result<void, ApiError> apiUpdateClip(const Uuid& id, const UndoStep& step,
                                         const std::function<void(Clip&)>& change) override;

    // ---- sources, the window, the start without countdown (AppStateAPIRecording.cpp)
    void showWindow() override;
    QFuture<void> apiRefreshSources() override;
    void apiBeginCaptureNoCountdown() override;

    // ---- analyses (AppStateAPIAnalysis.cpp) and exports (AppStateAPIExport.cpp)
    QFuture<Result<std::int64_t, ApiError>> apiGenerateAutoZoom(const Uuid& clipID) override;
    QFuture<Result<std::int64_t, ApiError>> apiGenerateCaptions(const Uuid& clipID) override;
    QFuture<Result<std::int64_t, ApiError>> apiCountSilences(const Uuid& clipID, double threshold,
                                                             std::optional<double> speechMargin) override;
    QFuture<Result<SilenceRemovalReport, ApiError>> apiRemoveSilences(const Uuid& clipID, double threshold,
                                                                      std::optional<double> speechMargin) override;
    QFuture<Result<std::int64_t, ApiError>> apiAutoRecompose(const Uuid& clipID, double targetAspect,
                                                             const std::string& strategy) override;
    QFuture<Result<std::string, ApiError>> apiExport(const std::string& preset, const std::string& codec,
                                                     const std::optional<std::string>& outputPath) override;

private:
    AppState& state_;
};
