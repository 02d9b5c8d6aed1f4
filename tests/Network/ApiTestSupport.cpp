/*
 * Gives server tests a delegate that owns a project bundle on disk, and a running server to talk
 * to. The delegate's members fall into two groups: those that count the call and return a field or
 * the open bundle, and those that end the process through unexpected(). A test opens a project
 * before replacing its contents, and a request to the server then reaches the delegate through the
 * port interface.
 */
#include "ApiTestSupport.h"

#include "TestSupport/BundleTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

void ensureApplication()
{
    ensureBundleGuiApplication();
}

ProjectBundle& TestDelegate::open(Project project)
{
    ensureApplication();
    // Taken before the project is moved into the bundle.
    const std::string folderName = project.name + ".velnorscreen";
    // Opening again destroys the previous bundle, so references returned by an earlier open()
    // become invalid.
    bundle_ = std::make_unique<ProjectBundle>(folder_.path() / folderName, std::move(project));
    const auto written = bundle_->ensureOnDisk();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a reference. After a failed write the test therefore goes on with the bundle in
    // memory.
    EXPECT_TRUE(written) << written.error().description();
    return *bundle_;
}

void TestDelegate::replaceProject(Project project)
{
    // Needs an earlier open(); bundle_ is null until then.
    bundle_->setProject(std::move(project));
}

// Aborts the whole test process, not just the current test, so the message on stderr is the place
// to look for the member that was called.
void TestDelegate::unexpected(std::string_view member) const
{
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    std::fprintf(stderr, "The read routes must not call %.*s\n", static_cast<int>(member.size()), member.data());
    std::abort();
}

// Gives null until open() has been called, which is how a test presents an application without a
// project.
ProjectBundle* TestDelegate::currentBundle() const { count(); return bundle_.get(); }
bool TestDelegate::isRecording() const { count(); return recording; }
// Unlike the state queries around it, this one is outside the set the read routes may use.
bool TestDelegate::isCaptureStartingOrStopping() const { unexpected("isCaptureStartingOrStopping"); }
bool TestDelegate::isExporting() const { count(); return exporting; }
bool TestDelegate::isImporting() const { count(); return importing; }
AppScreen TestDelegate::screen() const { count(); return screenValue; }
std::optional<std::string> TestDelegate::lastRecordingDiskFull() const { count(); return diskFull; }
ExportQueue& TestDelegate::exportQueue() { unexpected("exportQueue"); }
LiveState& TestDelegate::liveState() { unexpected("liveState"); }
std::vector<CaptureSource> TestDelegate::availableSources() const { unexpected("availableSources"); }
// Setters abort as well: a read route must not change the application's state.
void TestDelegate::setAvailableSources(std::vector<CaptureSource>) { unexpected("setAvailableSources"); }
std::optional<std::string> TestDelegate::selectedSourceID() const { unexpected("selectedSourceID"); }
void TestDelegate::setSelectedSourceID(std::optional<std::string>) { unexpected("setSelectedSourceID"); }
bool TestDelegate::includesMicrophone() const { unexpected("includesMicrophone"); }
void TestDelegate::setIncludesMicrophone(bool) { unexpected("setIncludesMicrophone"); }
bool TestDelegate::includesSystemAudio() const { unexpected("includesSystemAudio"); }
void TestDelegate::setIncludesSystemAudio(bool) { unexpected("setIncludesSystemAudio"); }
bool TestDelegate::includesCamera() const { unexpected("includesCamera"); }
bool TestDelegate::isFilmingCamera() const { unexpected("isFilmingCamera"); }
void TestDelegate::setIncludesCamera(bool) { unexpected("setIncludesCamera"); }
std::filesystem::path TestDelegate::recordingsRootDirectory() const { unexpected("recordingsRootDirectory"); }
void TestDelegate::setRecordingsRootDirectory(std::filesystem::path) { unexpected("setRecordingsRootDirectory"); }
std::filesystem::path TestDelegate::defaultRecordingsRootDirectory() const
{
    unexpected("defaultRecordingsRootDirectory");
}
QFuture<void> TestDelegate::openProject(const std::filesystem::path&) { unexpected("openProject"); }
void TestDelegate::showWindow() { unexpected("showWindow"); }
ObsLiveClient& TestDelegate::ensureLiveClient() { unexpected("ensureLiveClient"); }
QFuture<void> TestDelegate::stopCapture() { unexpected("stopCapture"); }
QFuture<void> TestDelegate::apiRefreshSources() { unexpected("apiRefreshSources"); }
QFuture<Result<void, ApiError>> TestDelegate::importVideo(const QUrl&) { unexpected("importVideo"); }
QFuture<Result<void, ApiError>> TestDelegate::importAudio(const QUrl&) { unexpected("importAudio"); }
Result<ProjectBundle*, ApiError> TestDelegate::createProject(const std::string&, std::int64_t, std::int64_t,
                                                             std::int64_t)
{
    unexpected("createProject");
}
// The change function is not run, so no clip is altered before the abort.
Result<void, ApiError> TestDelegate::apiUpdateClip(const Uuid&, const UndoStep&, const std::function<void(Clip&)>&)
{
    unexpected("apiUpdateClip");
}
// Tests that drive the analyses need a port that answers these calls, as the RouteTestApp in the
// analysis route tests does.
QFuture<Result<std::int64_t, ApiError>> TestDelegate::apiGenerateAutoZoom(const Uuid&)
{
    unexpected("apiGenerateAutoZoom");
}
QFuture<Result<std::int64_t, ApiError>> TestDelegate::apiGenerateCaptions(const Uuid&)
{
    unexpected("apiGenerateCaptions");
}
QFuture<Result<std::int64_t, ApiError>> TestDelegate::apiCountSilences(const Uuid&, double, std::optional<double>)
{
    unexpected("apiCountSilences");
}
QFuture<Result<SilenceRemovalReport, ApiError>> TestDelegate::apiRemoveSilences(const Uuid&, double, std::optional<double>)
{
    unexpected("apiRemoveSilences");
}
QFuture<Result<std::int64_t, ApiError>> TestDelegate::apiAutoRecompose(const Uuid&, double, const std::string&)
{
    unexpected("apiAutoRecompose");
}
QFuture<Result<std::string, ApiError>> TestDelegate::apiExport(const std::string&, const std::string&,
                                                               const std::optional<std::string>&)
{
    unexpected("apiExport");
}
void TestDelegate::apiBeginCaptureNoCountdown() { unexpected("apiBeginCaptureNoCountdown"); }

RunningServer::RunningServer(WeakAutomationPort delegate, LocalAPIServerOptions options)
{
    ensureApplication();
    // Replaces any port set in the options. With 0 the system picks a free one, so tests running
    // side by side do not collide.
    options.port = 0;
    server = std::make_unique<LocalAPIServer>(std::move(delegate), std::move(options));
    QSignalSpy ready(server.get(), &LocalAPIServer::listening);
    server->start();
    // wait() runs the event loop until the signal arrives, for at most 30 seconds. A timeout is
    // recorded as a failure, but the constructor still completes.
    EXPECT_TRUE(ready.wait(30'000)) << "the server did not start listening";
    // Read only now, because the real port is not known until the server listens.
    port = server->listeningPort();
}
