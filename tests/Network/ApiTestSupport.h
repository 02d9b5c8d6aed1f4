/*
 * Declares what the network tests share: a delegate with settable state and a server that is
 * started by its constructor. A test prepares the delegate, hands it to a RunningServer and sends
 * requests to the server's port. The delegate should be declared before the server, so that the
 * server is destroyed first.
 */
#pragma once

#include "Document/ProjectBundle.h"
#include "Network/LocalAPIServer.h"
#include "App/AutomationPort.h"
#include "TestSupport/TempDir.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

// The QGuiApplication of the test process (bundles draw their preview card).
void ensureApplication();

// The root state as the server sees it, holding a real project bundle in a temporary
// folder. Counts every call the server makes on it; members the read routes never use
// fail the test.
class TestDelegate : public QObject, public AutomationPort {
    Q_OBJECT
public:
    // Writes the project into "<temp>/<name>.velnorscreen" and makes it the open project.
    ProjectBundle& open(Project project);
    // Replaces the open project's contents (no save).
    void replaceProject(Project project);

    // Counts from construction and is not reset, so a test compares the value before and after a
    // request. open(), replaceProject() and calls() itself do not add to it.
    int calls() const { return calls_.load(); }

    // State reported by the matching members below. These are plain fields, without the atomic
    // access of the counter, so set them before sending the request that reads them.
    AppScreen screenValue = AppScreen::welcome;
    bool recording = false;
    bool exporting = false;
    bool importing = false;
    std::optional<std::string> diskFull;   // lastRecordingDiskFull()

    // Null until open() is called. The bundle stays owned by the delegate.
    ProjectBundle* currentBundle() const override;
    bool isRecording() const override;
    bool isCaptureStartingOrStopping() const override;
    bool isExporting() const override;
    bool isImporting() const override;
    AppScreen screen() const override;
    std::optional<std::string> lastRecordingDiskFull() const override;
    // From here to the end of the overrides, a call ends the process, so nothing needs to be set
    // up for these members.
    ExportQueue& exportQueue() override;
    LiveState& liveState() override;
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
    // Operations abort before a future exists, so a route that starts one by mistake stops at once
    // instead of waiting for a result that would not come.
    QFuture<void> openProject(const std::filesystem::path& bundleFolder) override;
    void showWindow() override;
    ObsLiveClient& ensureLiveClient() override;
    QFuture<void> stopCapture() override;
    QFuture<void> apiRefreshSources() override;
    QFuture<Result<void, ApiError>> importVideo(const QUrl& url) override;
    QFuture<Result<void, ApiError>> importAudio(const QUrl& url) override;
    Result<ProjectBundle*, ApiError> createProject(const std::string& name, std::int64_t width, std::int64_t height,
                                                   std::int64_t frameRate) override;
    Result<void, ApiError> apiUpdateClip(const Uuid& id, const UndoStep& step, const std::function<void(Clip&)>& change) override;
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
    void apiBeginCaptureNoCountdown() override;

private:
    // Const because the counted members are const, which is also why the counter is mutable.
    void count() const { ++calls_; }
    // Being noreturn lets members with a return type, even a reference, consist of this call
    // alone.
    [[noreturn]] void unexpected(std::string_view member) const;

    // Declared before bundle_, so the bundle is destroyed while its folder still exists.
    TempDir folder_;
    std::unique_ptr<ProjectBundle> bundle_;
    // Atomic, so a test may read the count while a call is being made on another thread.
    mutable std::atomic<int> calls_{0};
};

// A started server on a port of the system's choosing, ready when constructed.
struct RunningServer {
    // The port in the options is ignored; the other options are passed on to the server. The
    // constructor blocks until the server listens or the wait times out.
    explicit RunningServer(WeakAutomationPort delegate, LocalAPIServerOptions options = {});

    // Owned here, so the server lives exactly as long as this object unless a test resets the
    // pointer earlier.
    std::unique_ptr<LocalAPIServer> server;
    // The port the system chose, for clients to connect to.
    std::uint16_t port = 0;
};
