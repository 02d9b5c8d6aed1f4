/*
 * Implements the application double that the write routes act on in tests. Simple state is read
 * from and written to plain fields, while analyses, silence removals and source refreshes return
 * futures whose promises are kept for the test to finish. Operations note their arguments or count
 * their calls, so a test can check what a route asked for. Export jobs go through a real queue,
 * with a runner whose result depends on the output file's name. The functions at the end build
 * capture sources and post requests to a local server.
 */
#include "RouteTestApp.h"

#include "Live/LiveCursorAutoSwitch.h"

#include <QFuture>

namespace {

// Its state lives in the app's Exports, so cancelling one runner wakes every waiting one. The flag
// is not cleared here: after a cancel, a later export with neither prefix ends as cancelled at
// once unless the test resets it.
class NamedExport : public ExportRunner {
public:
    explicit NamedExport(RouteTestApp::Exports& exports) : exports_(exports) {}

    Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration& config,
                                              const ExportProgress&) override
    {
        // Only the last path component counts: "/x/done-a.mp4" succeeds, "/x/bad-a.mp4" fails with
        // "no room", and "/x/slow.mp4" blocks its thread until cancel().
        const std::string name = config.outputPath.filename().string();
        if (name.starts_with("done-"))
            return {};
        if (name.starts_with("bad-"))
            return fail(ExporterError::platform("no room"));
        std::unique_lock guard(exports_.lock);
        // The flag is checked before sleeping, so a cancel that came first is not lost.
        exports_.changed.wait(guard, [&] { return exports_.cancelled; });
        return fail(ExporterError::cancelled());
    }

    void cancel() override
    {
        // Setting the flag under the lock keeps the notification from falling between the waiter's
        // check and its sleep.
        std::lock_guard guard(exports_.lock);
        exports_.cancelled = true;
        exports_.changed.notify_all();
    }

private:
    RouteTestApp::Exports& exports_;
};

// Reports no displays, no cursor position and no lock-key watcher, so the desktop the tests run on
// has no influence. It holds the addresses of both arguments, which must outlive it.
LiveCursorAutoSwitch::Environment quietDesk(UserSettings& defaults, AppClock& clock)
{
    return {&defaults, &clock, [] { return std::vector<DisplayArea>{}; }, [] { return std::optional<QPoint>{}; },
            [](LockKeyWatcher::Handler) { return std::unique_ptr<LockKeyWatcher>{}; }};
}

CaptureSource source(std::string id, CaptureSource::Kind kind, std::string title, std::string subtitle)
{
    CaptureSource made;
    made.id = std::move(id);
    made.kind = kind;
    made.title = std::move(title);
    made.subtitle = std::move(subtitle);
    // The fractions let a test tell cutting from rounding: 1280.9 becomes 1280 or 1281.
    made.pixelSize = Size{1280.9, 720.2};
    return made;
}

} // namespace

// Ends the future with one result; a failure travels inside Count as a value, not as an exception.
// It can be const because only the promise pointed to changes.
void RouteTestApp::Analysis::finish(Count count) const
{
    promise->addResult(std::move(count));
    promise->finish();
}

void RouteTestApp::Removal::finish(Removed removed) const
{
    promise->addResult(std::move(removed));
    promise->finish();
}

// Relies on the declaration order in the class: exports comes before queue, and liveDir,
// liveDefaults and liveClock come before live, which is built from them.
RouteTestApp::RouteTestApp()
    : queue([this] { return std::make_unique<NamedExport>(exports); })
    , liveDefaults(QString::fromStdString((liveDir.path() / "settings.ini").string()))
    , live(std::make_unique<LiveState>(std::make_unique<LiveCursorAutoSwitch>(quietDesk(liveDefaults, liveClock)),
                                       liveDir.path() / "config"))
{
    ensureApplication();
}

// Unfinished promises cancel their futures as they go.
RouteTestApp::~RouteTestApp()
{
    // The client was built on *live and liveClock, so it goes while both still exist.
    client.reset();
}

bool RouteTestApp::isCaptureStartingOrStopping() const { return startingOrStopping; }
ExportQueue& RouteTestApp::exportQueue() { return queue; }
LiveState& RouteTestApp::liveState() { return *live; }
std::vector<CaptureSource> RouteTestApp::availableSources() const { return sources; }
void RouteTestApp::setAvailableSources(std::vector<CaptureSource> list) { sources = std::move(list); }
std::optional<std::string> RouteTestApp::selectedSourceID() const { return selected; }
// Stored unchecked: the ID need not belong to any entry in `sources`.
void RouteTestApp::setSelectedSourceID(std::optional<std::string> id) { selected = std::move(id); }
bool RouteTestApp::includesMicrophone() const { return microphone; }
void RouteTestApp::setIncludesMicrophone(bool included) { microphone = included; }
bool RouteTestApp::includesSystemAudio() const { return systemAudio; }
void RouteTestApp::setIncludesSystemAudio(bool included) { systemAudio = included; }
bool RouteTestApp::includesCamera() const { return camera; }
bool RouteTestApp::isFilmingCamera() const { return filmingCamera; }
void RouteTestApp::setIncludesCamera(bool included) { camera = included; }
std::filesystem::path RouteTestApp::recordingsRootDirectory() const { return recordingsRoot; }
void RouteTestApp::setRecordingsRootDirectory(std::filesystem::path folder) { recordingsRoot = std::move(folder); }
std::filesystem::path RouteTestApp::defaultRecordingsRootDirectory() const { return defaultRoot; }
void RouteTestApp::showWindow() { ++showWindowCalls; }

// Created on first use and then shared; clientsMade stays 0 as long as nothing has asked for a
// client.
ObsLiveClient& RouteTestApp::ensureLiveClient()
{
    if (!client) {
        client = std::make_unique<ObsLiveClient>(*live, liveClock);
        ++clientsMade;
    }
    return *client;
}

// The clip is in the project before the finished future is returned. Without an open project it is
// skipped and the stop still succeeds; clipFromStop is not used up, so a second stop adds it
// again.
QFuture<void> RouteTestApp::stopCapture()
{
    ++stopCalls;
    recording = false;
    if (clipFromStop)
        if (ProjectBundle* bundle = currentBundle())
            bundle->update([&](Project& project) { project.timeline.add(*clipFromStop); });
    return QtFuture::makeReadyFuture();
}

void RouteTestApp::finishRefreshes()
{
    // The list is taken out first, so a refresh requested while a promise finishes goes into a new
    // list instead of the one being walked.
    std::vector<std::shared_ptr<QPromise<void>>> held = std::move(heldRefreshes);
    heldRefreshes.clear();
    for (const auto& promise : held) {
        // Set before finish(), so code continuing on the future already sees the new sources.
        sources = discovered;
        promise->finish();
    }
}

QFuture<void> RouteTestApp::apiRefreshSources()
{
    ++refreshCalls;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Has to be in the list before finishRefreshes() runs, since that finishes only what is
    // listed. When refreshes are not held, this also completes those held earlier.
    heldRefreshes.push_back(promise);
    if (!holdRefresh)
        finishRefreshes();
    return future;
}

// A missing project is reported before a missing clip, and the undo name is noted only after both
// checks, so refused changes leave no entry in undoNames.
Result<void, ApiError> RouteTestApp::apiUpdateClip(const Uuid& id, const UndoStep& step, const std::function<void(Clip&)>& change)
{
    ProjectBundle* bundle = currentBundle();
    if (!bundle)
        return fail(ApiError::noProjectOpen());
    if (!bundle->project().timeline.clip(id))
        return fail(ApiError::clipNotFound(id));
    undoNames.push_back(step.name);
    bundle->update([&](Project& project) {
        for (Clip& clip : project.timeline.clips)
            if (clip.id == id)
                change(clip);
    });
    return {};
}

// Shared by all operations that answer with a Count. The future is taken before push_back, which
// moves the promise out of `call`.
QFuture<RouteTestApp::Count> RouteTestApp::analysis(Analysis call)
{
    call.promise = std::make_shared<QPromise<Count>>();
    call.promise->start();
    QFuture<Count> future = call.promise->future();
    analyses.push_back(std::move(call));
    return future;
}

QFuture<RouteTestApp::Count> RouteTestApp::apiGenerateAutoZoom(const Uuid& clipID)
{
    return analysis({"autoZoom", clipID});
}

QFuture<RouteTestApp::Count> RouteTestApp::apiGenerateCaptions(const Uuid& clipID)
{
    return analysis({"captions", clipID});
}

QFuture<RouteTestApp::Count> RouteTestApp::apiCountSilences(const Uuid& clipID, double threshold,
                                                            std::optional<double> speechMargin)
{
    // Filled by position: the 0 and {} stand in for targetAspect and strategy so that speechMargin
    // lands in its own field; analysis() adds the promise.
    return analysis({"countSilences", clipID, threshold, 0, {}, speechMargin});
}

// Removals answer with another result type, so they make their own promise instead of going
// through analysis().
QFuture<RouteTestApp::Removed> RouteTestApp::apiRemoveSilences(const Uuid& clipID, double threshold,
                                                               std::optional<double> speechMargin)
{
    auto promise = std::make_shared<QPromise<Removed>>();
    promise->start();
    removals.push_back({clipID, threshold, speechMargin, promise});
    return promise->future();
}

QFuture<RouteTestApp::Count> RouteTestApp::apiAutoRecompose(const Uuid& clipID, double targetAspect,
                                                            const std::string& strategy)
{
    return analysis({"autoRecompose", clipID, 0, targetAspect, strategy});
}

QFuture<Result<std::string, ApiError>> RouteTestApp::apiExport(const std::string& preset, const std::string& codec,
                                                               const std::optional<std::string>& outputPath)
{
    exportCalls.push_back({preset, codec, outputPath});
    // Copies the answer as it is now; changing exportAnswer later affects only later calls. The
    // export queue is not involved.
    return QtFuture::makeReadyFuture(exportAnswer);
}

void RouteTestApp::apiBeginCaptureNoCountdown()
{
    // Noted even when the start is set to fail, so a test can see the attempt.
    begun.push_back(selected);
    if (startSucceeds)
        recording = true;
}

CaptureSource displaySource(std::string id, std::string title)
{
    return source(std::move(id), CaptureSource::Kind::display, std::move(title), {});
}

CaptureSource windowSource(std::string id, std::string title, std::string subtitle)
{
    return source(std::move(id), CaptureSource::Kind::window, std::move(title), std::move(subtitle));
}

CaptureSource appSource(std::string id, std::string title)
{
    CaptureSource made = source(std::move(id), CaptureSource::Kind::app, std::move(title), {});
    // Reads made.title because `title` has been moved from; "Notes" gives "org.example.Notes".
    made.appBundleID = "org.example." + made.title;
    return made;
}

// Content-Length is in bytes, as HTTP requires, so "é" counts as 2. An empty body is sent as
// length 0.
RawHttpReply post(std::uint16_t port, std::string_view path, std::string_view body)
{
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return sendRequest(port, request);
}
