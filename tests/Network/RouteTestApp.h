#pragma once

#include "ApiTestSupport.h"
#include "TestSupport/RawHttp.h"

#include "Export/ExportQueue.h"
#include "App/ExportQueueController.h"
#include "Live/LiveState.h"
#include "TestSupport/ManualClock.h"
#include "Live/ObsLiveClient.h"
#include "Platform/Settings/UserSettings.h"

#include <QPromise>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The root state as the write routes see it: a real project bundle, export queue, live
// state and OBS client, and recorder settings in memory. The asynchronous operations
// record their arguments and finish when the test says so (or at once where noted).
class RouteTestApp : public TestDelegate {
public:
    using Count = Result<std::int64_t, ApiError>;

    RouteTestApp();
    ~RouteTestApp() override;

    // ---- analyses: each call is kept with its promise, unfinished
    struct Analysis {
        std::string operation;   // "autoZoom", "captions", "countSilences", "autoRecompose"
        Uuid clip;
        double threshold = 0;
        double targetAspect = 0;
        std::string strategy;
        std::optional<double> speechMargin;
        std::shared_ptr<QPromise<Count>> promise;
        void finish(Count count) const;
    };
    std::vector<Analysis> analyses;

    // ---- silence removals: each call is kept with its promise, unfinished
    using Removed = Result<SilenceRemovalReport, ApiError>;
    struct Removal {
        Uuid clip;
        double threshold = 0;
        std::optional<double> speechMargin;
        std::shared_ptr<QPromise<Removed>> promise;
        void finish(Removed removed) const;
    };
    std::vector<Removal> removals;

    // ---- export: answered at once with `exportAnswer`
    struct ExportCall {
        std::string preset, codec;
        std::optional<std::string> outputPath;
    };
    std::vector<ExportCall> exportCalls;
    Result<std::string, ApiError> exportAnswer = std::string("/exports/Demo-export.mp4");

    // Exports that end as their output file's name says: "done-…" completes, "bad-…"
    // fails, every other one runs until cancelled.
    struct Exports {
        std::mutex lock;
        std::condition_variable changed;
        bool cancelled = false;
    };
    Exports exports;
    struct QuietPanel : ExportQueueController {
        void notifyJobEnqueued(ExportQueue&) override {}
        void scheduleAutoHide() override {}
        void show(ExportQueue&, bool) override {}
        void hide(bool, bool) override {}
        bool isPanelVisible() const override { return false; }
    } panel;
    ExportQueue queue;

    std::vector<std::string> undoNames;          // the undo step of each clip change, in order

    // ---- recorder
    std::vector<CaptureSource> discovered;       // what the next refresh lists
    bool holdRefresh = false;                    // refreshes wait for finishRefreshes()
    std::vector<std::shared_ptr<QPromise<void>>> heldRefreshes;
    void finishRefreshes();
    int refreshCalls = 0;
    std::vector<CaptureSource> sources;
    std::optional<std::string> selected;
    bool microphone = true, systemAudio = false, camera = true;
    bool filmingCamera = false;
    std::filesystem::path recordingsRoot = "/recordings";
    std::filesystem::path defaultRoot = "/home/someone/Videos/Velnor Screen";
    bool startingOrStopping = false;
    bool startSucceeds = true;                   // a begin turns `recording` on
    std::vector<std::optional<std::string>> begun;   // the selection at each begin
    int stopCalls = 0;
    std::optional<Clip> clipFromStop;            // appended to the project by a stop
    int showWindowCalls = 0;

    // ---- live
    TempDir liveDir;
    UserSettings liveDefaults;
    ManualClock liveClock;
    std::unique_ptr<LiveState> live;
    std::unique_ptr<ObsLiveClient> client;
    int clientsMade = 0;

    bool isCaptureStartingOrStopping() const override;
    ExportQueue& exportQueue() override;
    LiveState& liveState() override;
    std::vector<CaptureSource> availableSources() const override;
    void setAvailableSources(std::vector<CaptureSource> list) override;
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
    void showWindow() override;
    ObsLiveClient& ensureLiveClient() override;
    QFuture<void> stopCapture() override;
    QFuture<void> apiRefreshSources() override;
    Result<void, ApiError> apiUpdateClip(const Uuid& id, const UndoStep& step, const std::function<void(Clip&)>& change) override;
    QFuture<Count> apiGenerateAutoZoom(const Uuid& clipID) override;
    QFuture<Count> apiGenerateCaptions(const Uuid& clipID) override;
    QFuture<Count> apiCountSilences(const Uuid& clipID, double threshold,
                                                             std::optional<double> speechMargin) override;
    QFuture<Removed> apiRemoveSilences(const Uuid& clipID, double threshold,
                                                                      std::optional<double> speechMargin) override;
    QFuture<Count> apiAutoRecompose(const Uuid& clipID, double targetAspect, const std::string& strategy) override;
    QFuture<Result<std::string, ApiError>> apiExport(const std::string& preset, const std::string& codec,
                                                     const std::optional<std::string>& outputPath) override;
    void apiBeginCaptureNoCountdown() override;

private:
    QFuture<Count> analysis(Analysis call);
};

// A capture source of each kind.
CaptureSource displaySource(std::string id, std::string title);
CaptureSource windowSource(std::string id, std::string title, std::string subtitle = {});
CaptureSource appSource(std::string id, std::string title);

// POST `path` with a JSON body text (none when `body` is empty).
RawHttpReply post(std::uint16_t port, std::string_view path, std::string_view body = {});
