#pragma once

#include "App/ApiError.h"
#include "App/AppScreen.h"
#include "App/UndoStep.h"
#include "Capture/CaptureSource.h"
#include "Document/Uuid.h"
#include "Support/Result.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ExportQueue;
class LiveState;
class ObsLiveClient;
class ProjectBundle;
struct Clip;

// What a silence removal cut out of a clip.
struct SilenceRemovalReport {
    std::int64_t regionsRemoved = 0;   // the regions found within the clip's range, all cut
    double secondsRemoved = 0;         // of the clip's length on the timeline
    double duration = 0;               // the clip's length on the timeline now: its pieces together
    std::vector<Uuid> clipIDs;         // the pieces that took its place in order; the clip itself when nothing was cut
};

// The application's automation port: what programmatic drivers (the local automation
// server, which Network builds on it, and the agent's tool executor) may reach of the
// root state: the open project and the application's status, the recording settings,
// and the automation operations. The program's one implementation is AppStateAPI, which
// the root state owns and which forwards every call to it, so that a holder finds the
// port gone with the root state (WeakAutomationPort).
//
// Every member is used on the main thread only. An asynchronous operation returns a
// future that completes on the main thread. The operations report failures as an
// ApiError value and never throw.
class AutomationPort {
public:
    virtual ~AutomationPort() = default;

    // ---- read
    virtual ProjectBundle* currentBundle() const = 0;    // the open project; nullptr when none
    virtual bool isRecording() const = 0;                // a countdown or a recording runs
    // A start made by apiBeginCaptureNoCountdown() is still being set up, or a stop is
    // under way: another start now would collide with it.
    virtual bool isCaptureStartingOrStopping() const = 0;
    virtual bool isExporting() const = 0;
    virtual bool isImporting() const = 0;
    virtual AppScreen screen() const = 0;
    // What the user was told when the last recording ended because the disk filled (it was
    // kept as far as it got); none when it ended otherwise or another one has begun.
    virtual std::optional<std::string> lastRecordingDiskFull() const = 0;
    virtual ExportQueue& exportQueue() = 0;
    virtual LiveState& liveState() = 0;

    // ---- read and write
    virtual std::vector<CaptureSource> availableSources() const = 0;   // as last listed
    virtual void setAvailableSources(std::vector<CaptureSource> sources) = 0;
    virtual std::optional<std::string> selectedSourceID() const = 0;
    virtual void setSelectedSourceID(std::optional<std::string> id) = 0;
    virtual bool includesMicrophone() const = 0;
    virtual void setIncludesMicrophone(bool included) = 0;
    virtual bool includesSystemAudio() const = 0;
    virtual void setIncludesSystemAudio(bool included) = 0;
    virtual bool includesCamera() const = 0;
    virtual void setIncludesCamera(bool included) = 0;
    // The recording in progress is filming the camera into its camera movie.
    virtual bool isFilmingCamera() const = 0;
    virtual std::filesystem::path recordingsRootDirectory() const = 0;
    virtual void setRecordingsRootDirectory(std::filesystem::path folder) = 0;
    virtual std::filesystem::path defaultRecordingsRootDirectory() const = 0;

    // ---- operations
    // Opens a project bundle, its file read off the main thread; a failure becomes the root
    // state's user-facing error. The future ends once the project is open or has failed.
    virtual QFuture<void> openProject(const std::filesystem::path& bundleFolder) = 0;
    virtual void showWindow() = 0;
    // The live companion's client, made on first use.
    virtual ObsLiveClient& ensureLiveClient() = 0;
    virtual QFuture<void> stopCapture() = 0;
    virtual QFuture<void> apiRefreshSources() = 0;   // refreshes availableSources
    virtual QFuture<Result<void, ApiError>> importVideo(const QUrl& url) = 0;
    virtual QFuture<Result<void, ApiError>> importAudio(const QUrl& url) = 0;
    // Makes, writes and opens a new project; the bundle is then currentBundle().
    virtual Result<ProjectBundle*, ApiError> createProject(const std::string& name, std::int64_t width,
                                                           std::int64_t height, std::int64_t frameRate) = 0;
    // Changes the clip in place as one undo step, tells observers and schedules the save,
    // through the verb the inspector uses (ClipVerbs::change): a change of the clip's
    // length (its speed) moves the later clips of its row when the user's ripple switch is
    // on. A change a locked row refuses (a new speed of a clip on it) is a conflict error
    // with the refusal's sentence, and changes nothing.
    virtual Result<void, ApiError> apiUpdateClip(const Uuid& id, const UndoStep& step,
                                                 const std::function<void(Clip&)>& change) = 0;
    // The analyses answer the number of keyframes, captions, silent and filler-word regions
    // or recomposition keyframes they produced.
    virtual QFuture<Result<std::int64_t, ApiError>> apiGenerateAutoZoom(const Uuid& clipID) = 0;
    virtual QFuture<Result<std::int64_t, ApiError>> apiGenerateCaptions(const Uuid& clipID) = 0;
    // Finds the silences (under `threshold` decibels for 0.3 s or more) and filler words
    // that a cut would take, keeping `speechMargin` seconds of sound beside each silence (the
    // editor's default when none is given); the project is not changed.
    virtual QFuture<Result<std::int64_t, ApiError>> apiCountSilences(const Uuid& clipID, double threshold,
                                                                     std::optional<double> speechMargin) = 0;
    // Finds them as apiCountSilences() does and cuts them all out of the clip as the editor's
    // Remove Silences does, one undo step. A clip that is no longer in the open project when
    // the analysis ends is not found.
    virtual QFuture<Result<SilenceRemovalReport, ApiError>> apiRemoveSilences(const Uuid& clipID, double threshold,
                                                                              std::optional<double> speechMargin) = 0;
    virtual QFuture<Result<std::int64_t, ApiError>> apiAutoRecompose(const Uuid& clipID, double targetAspect,
                                                                     const std::string& strategy) = 0;
    // Queues an export and answers the output file's path once it is queued.
    virtual QFuture<Result<std::string, ApiError>> apiExport(const std::string& preset, const std::string& codec,
                                                             const std::optional<std::string>& outputPath) = 0;
    // Starts a recording without the countdown and returns at once.
    virtual void apiBeginCaptureNoCountdown() = 0;
};

// How the port's holders refer to it: never owning, and empty as soon as the
// implementing object is destroyed. The implementation must be a QObject as well as an
// AutomationPort; read the reference on the main thread only.
class WeakAutomationPort {
public:
    WeakAutomationPort() = default;
    template <class T>
        requires std::derived_from<T, QObject> && std::derived_from<T, AutomationPort>
    explicit WeakAutomationPort(T* implementation)
        : object_(implementation)
        , port_(implementation)
    {
    }

    AutomationPort* get() const { return object_ ? port_ : nullptr; }

private:
    QPointer<QObject> object_;
    AutomationPort* port_ = nullptr;
};
