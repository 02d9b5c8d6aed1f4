/*
 * Takes one tool call from its name and JSON to a summary text. execute makes sure the root state
 * is alive, has argumentProblem vet the input and lets run choose the handler by name; edits of a
 * clip are built by clipEditFor and applied by editClip. A handler reports failure either as an
 * Answer without success, whose text is passed on as it is, or as an error, which execute logs and
 * prefixes with "Error: ". startRecording and stopRecording fetch the port again after their wait,
 * since the root state may be gone by then.
 */
#include "Agent/ToolExecutor.h"

#include "Agent/ClipEditTools.h"
#include "Agent/ScreenEditorTools.h"
#include "Agent/ToolArguments.h"
#include "Agent/SummaryNumbers.h"
#include "Agent/ToolInput.h"
#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Support/AppClock.h"
#include "Support/TimerWait.h"
#include "Support/HomeFolder.h"
#include "Support/Log.h"
#include "Strings/StringCatalog.h"

#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorofuture.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

const Log toolExecutorLog{"ToolExecutor"};

const std::string notAvailable = "App delegate not available";
const std::string noProject = "No project open";

// QString lowers letters beyond ASCII too, so titles in other scripts also match regardless of
// case.
std::string lowerCasedTitle(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// A canvas measure with its fraction cut off.
std::string wholeText(double value) { return fmt::format("{:.0f}", std::trunc(value)); }

// Tells two failures apart: a clipId that is absent or not text is reported as "(missing)", while
// a text that is no UUID is quoted back. Whether a clip with this id exists is not checked here.
Result<Uuid, ToolExecutorError> requireClipID(const ToolInput& input)
{
    const std::optional<std::string> text = input.text("clipId");
    if (!text)
        return fail(ToolExecutorError::invalidClipID("(missing)"));
    const std::optional<Uuid> id = Uuid::fromString(*text);
    if (!id)
        return fail(ToolExecutorError::invalidClipID(*text));
    return *id;
}

// The value of a port's future once it has finished, on the main thread; none when it
// was cancelled because the root state went away first.
template <class T>
QCoro::Task<std::optional<T>> finished(QFuture<T> future)
{
    QObject* mainThread = QCoreApplication::instance();
    // Cancelling the future skips then(), so onCanceled supplies the empty value. Either way
    // settled finishes with a result and the awaiting coroutine resumes, in the thread of the
    // application object.
    QFuture<std::optional<T>> settled =
        future.then(mainThread, [](T value) { return std::optional<T>(std::move(value)); })
            .onCanceled(mainThread, [] { return std::optional<T>(); });
    co_return co_await settled;
}

QCoro::Task<void> finished(QFuture<void> future)
{
    QObject* mainThread = QCoreApplication::instance();
    // The bool merely gives both paths a value to finish with. It is dropped, so a caller cannot
    // tell a cancelled future from a finished one and has to look at the port afterwards.
    QFuture<bool> settled = future.then(mainThread, [] { return true; }).onCanceled(mainThread, [] { return false; });
    co_await settled;
}

bool hasParentSegment(const std::string& path)
{
    const std::filesystem::path parts(path);
    // Compares whole path components: "a/../b.mp4" matches, a file named "a..b.mp4" does not.
    return std::any_of(parts.begin(), parts.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

// "~/…" in the home folder; any other relative path inside the project's exports, never in
// the process's working folder.
std::string placedOutputPath(const std::string& path, const ProjectBundle* bundle)
{
    if (path.starts_with("~/"))
        return expandingTilde(path);
    const std::filesystem::path given(path);
    // An empty path, an absolute one, and a relative one while no project is open go through
    // unchanged.
    if (path.empty() || given.is_absolute() || !bundle)
        return path;
    const std::filesystem::path placed = bundle->exportDirectory() / given;
    std::error_code ignored;
    // For "drafts/a.mp4" this makes the folder "drafts" inside the exports. The error_code
    // overload reports a failure without throwing, and the path is returned all the same.
    std::filesystem::create_directories(placed.parent_path(), ignored);
    return placed.string();
}

std::string unknownToolText(const std::string& name)
{
    std::string names;
    // Built from the catalogue itself, so the list follows when a tool is added or renamed.
    for (const ToolDefinition& tool : ScreenEditorTools::all())
        names += (names.empty() ? "" : ", ") + tool.name;
    return "Unknown tool '" + name + "'. Available tools: " + names;
}

std::string projectInfo(const Project& project)
{
    std::string clips;
    for (const Clip& clip : project.timeline.clips)
        clips += (clips.empty() ? "" : ", ") + clip.name + " (" + clipLengthText(clip) + "s)";
    // The total is the length of the timeline's time map, not a sum of the rounded clip lengths in
    // the brackets.
    return fmt::format("Project '{}': {}x{} {}fps, {} clips [{}], {}s total", project.name,
                       wholeText(project.canvasSize.width), wholeText(project.canvasSize.height), project.frameRate,
                       project.timeline.clips.size(), clips,
                       decimalText(roundedToTenth(timeMap(project.timeline).length)));
}

std::string clipList(const Project& project)
{
    std::string lines;
    std::size_t position = 0;
    // Positions count from 1, in the order in which the timeline stores its clips. The UUID comes
    // with each line because the clip tools accept nothing else as clipId.
    for (const Clip& clip : project.timeline.clips)
        lines += fmt::format("{}{}. {}: {} ({}s)", lines.empty() ? "" : "\n", ++position, clip.id.uuidString(),
                             clip.name, clipLengthText(clip));
    return lines;
}

} // namespace

ToolExecutorError ToolExecutorError::invalidClipID(const std::string& text)
{
    return {"Invalid clip ID '" + text + "' \u2014 use list_clips to get valid UUIDs"};
}

ToolExecutor::ToolExecutor(WeakAutomationPort port) : ToolExecutor(std::move(port), AppClock::system()) {}

ToolExecutor::ToolExecutor(WeakAutomationPort port, AppClock& clock) : port_(std::move(port)), clock_(clock) {}

QCoro::Task<ToolCallResult> ToolExecutor::execute(std::string toolName, Json input)
{
    // Must come before run, which dereferences the port without a test of its own.
    if (!port_.get())
        co_return ToolCallResult::make(toolName, false, notAvailable);
    // reader only refers to input. That holds across every wait below because input is the
    // coroutine's own parameter and lives as long as its frame.
    const ToolInput reader(input);
    toolExecutorLog.info("Executing tool '{}' with {} parameters", toolName, reader.keyCount());
    if (const std::optional<std::string> problem = argumentProblem(toolName, input)) {
        toolExecutorLog.error("Tool '{}' refused: {}", toolName, *problem);
        co_return ToolCallResult::make(toolName, false, "Error: " + *problem);
    }
    const Outcome outcome = co_await run(toolName, reader);
    if (!outcome) {
        toolExecutorLog.error("Tool '{}' failed: {}", toolName, outcome.error());
        co_return ToolCallResult::make(toolName, false, "Error: " + outcome.error());
    }
    co_return ToolCallResult::make(toolName, outcome->success, outcome->summary);
}

QCoro::Task<ToolExecutor::Outcome> ToolExecutor::run(const std::string& toolName, const ToolInput& input)
{
    // This reference is handed on only to the handlers that do not suspend; the coroutines below
    // fetch the port for themselves.
    AutomationPort& app = *port_.get();
    if (toolName == "create_project")
        co_return createProject(app, input);
    if (toolName == "get_project_info" || toolName == "list_clips") {
        const ProjectBundle* bundle = app.currentBundle();
        if (!bundle)
            co_return Answer{false, noProject};
        const Project& project = bundle->project();
        if (toolName == "get_project_info")
            co_return Answer{true, projectInfo(project)};
        co_return Answer{true, project.timeline.clips.empty() ? "No clips in project" : clipList(project)};
    }
    if (toolName == "start_recording")
        co_return co_await startRecording(input);
    if (toolName == "stop_recording")
        co_return co_await stopRecording();
    if (toolName == "auto_zoom" || toolName == "generate_captions")
        co_return co_await analyse(toolName, input);
    if (toolName == "export")
        co_return co_await exportProject(input);
    // An empty optional means that clipEditFor does not know the name, and the call falls through
    // to the unknown-tool answer. A Result holding an error means that the name is known but no
    // edit could be made from the input; editClip reports that.
    if (std::optional<Result<ClipEdit, std::string>> edit = clipEditFor(toolName, input))
        co_return editClip(app, input, std::move(*edit));
    toolExecutorLog.error("Unknown tool: {}", toolName);
    co_return Answer{false, unknownToolText(toolName)};
}

ToolExecutor::Outcome ToolExecutor::createProject(AutomationPort& app, const ToolInput& input)
{
    const std::string name = input.text("name").value_or("Untitled");
    // Each side falls back on its own. A width of 640.5 counts as absent, because wholeNumber
    // takes whole values only, and gives 1920 as well.
    const std::int64_t width = input.wholeNumber("width").value_or(1920);
    const std::int64_t height = input.wholeNumber("height").value_or(1080);
    const Result<ProjectBundle*, ApiError> made = app.createProject(name, width, height, 60);
    if (!made)
        return fail(made.error().message);
    // Only the last component of the project's folder is named, not its full path.
    return Answer{true, fmt::format("Created project '{}' ({}x{}) at {}", name, width, height,
                                    (*made)->folder().filename().string())};
}

ToolExecutor::Outcome ToolExecutor::editClip(AutomationPort& app, const ToolInput& input,
                                             Result<ClipEdit, std::string> edit)
{
    // The clip first: a bad id is reported before anything else the call lacks.
    const Result<Uuid, ToolExecutorError> id = requireClipID(input);
    if (!id)
        return fail(id.error().description);
    // The text of an edit that could not be built reaches the model without the "Error: " prefix
    // that a bad id gets.
    if (!edit)
        return Answer{false, edit.error()};
    // Every edit of this executor passes the same turnGroup_, which is what ties the edits of one
    // turn into a single undo step. The summary is returned only after the change has gone
    // through.
    if (const Result<void, ApiError> changed = app.apiUpdateClip(*id, {std::string(localizedString(turnStepKey)), turnGroup_}, edit->change); !changed)
        return fail(changed.error().message);
    return Answer{true, edit->summary};
}

QCoro::Task<ToolExecutor::Outcome> ToolExecutor::startRecording(const ToolInput& input)
{
    AutomationPort& app = *port_.get();
    if (const std::optional<std::string> wanted = input.text("source")) {
        const std::string lowerWanted = lowerCasedTitle(*wanted);
        const std::vector<CaptureSource> sources = app.availableSources();
        // An id must match exactly, while a title only has to contain the wanted text: "notes"
        // finds "My Notes". The first match in the list wins, and without a match the selection
        // stays as it was.
        const auto found = std::find_if(sources.begin(), sources.end(), [&](const CaptureSource& source) {
            return source.id == *wanted || lowerCasedTitle(source.title).find(lowerWanted) != std::string::npos;
        });
        if (found != sources.end())
            app.setSelectedSourceID(found->id);
    } else if (!app.selectedSourceID()) {
        // Reached only when neither the call nor an earlier selection names a source: the first
        // display in the list is then chosen.
        const std::vector<CaptureSource> sources = app.availableSources();
        const auto display = std::find_if(sources.begin(), sources.end(), [](const CaptureSource& source) {
            return source.kind == CaptureSource::Kind::display;
        });
        if (display != sources.end())
            app.setSelectedSourceID(display->id);
    }
    // Unlike the two switches below, this one does not keep its earlier setting: a call that
    // leaves it out turns system audio off.
    app.setIncludesSystemAudio(input.boolean("systemAudio").value_or(false));
    // The microphone and camera as the recording picker has them (its switches start from
    // Preferences), unless the call says otherwise: the agent records what the user would.
    app.setIncludesMicrophone(input.boolean("microphone").value_or(app.includesMicrophone()));
    app.setIncludesCamera(input.boolean("camera").value_or(app.includesCamera()));
    app.apiBeginCaptureNoCountdown();

    // Nothing is taken back from the call that begins the capture, so whether it worked is read
    // from isRecording once the wait is over.
    co_await TimerWait(clock_, recordingStartWait);
    // app may refer to a destroyed object after the wait, so from here on only the newly fetched
    // pointer is used.
    AutomationPort* after = port_.get();
    if (!after)
        co_return Answer{false, notAvailable};
    if (!after->isRecording())
        co_return Answer{false, "Failed to start recording \u2014 check screen recording permissions"};
    co_return Answer{true, "Recording started on " + after->selectedSourceID().value_or("default source")};
}

QCoro::Task<ToolExecutor::Outcome> ToolExecutor::stopRecording()
{
    AutomationPort& app = *port_.get();
    if (!app.isRecording())
        co_return Answer{false, "Not currently recording"};
    // A clip is named only when the stop added it: never an older clip as the new recording.
    const ProjectBundle* bundleBefore = app.currentBundle();
    // The ids are copied before the wait because bundleBefore may point to a closed project
    // afterwards; from then on its address is compared but never read through.
    std::set<Uuid> clipsBefore;
    if (bundleBefore)
        for (const Clip& clip : bundleBefore->project().timeline.clips)
            clipsBefore.insert(clip.id);

    co_await finished(app.stopCapture());
    AutomationPort* after = port_.get();
    if (!after)
        co_return Answer{false, notAvailable};
    const ProjectBundle* bundle = after->currentBundle();
    // The disk filled: the clip ends where it did, and the model should know why.
    const std::optional<std::string> diskFull = after->lastRecordingDiskFull();
    // The last clip is considered only if the same project is still open, or if none was open
    // before the stop. With clips A and B before and C last afterwards, C is named; with B still
    // last, the answer is that no clip was created.
    if (bundle && (bundle == bundleBefore || !bundleBefore) && !bundle->project().timeline.clips.empty()) {
        const Clip& last = bundle->project().timeline.clips.back();
        if (!clipsBefore.contains(last.id))
            co_return Answer{true, "Recording stopped. Clip '" + last.name + "' (" + clipLengthText(last) +
                                       "s) ID: " + last.id.uuidString() + (diskFull ? " " + *diskFull : "")};
    }
    co_return Answer{true, "Recording stopped, no clip created"};
}

QCoro::Task<ToolExecutor::Outcome> ToolExecutor::analyse(const std::string& toolName, const ToolInput& input)
{
    const Result<Uuid, ToolExecutorError> id = requireClipID(input);
    if (!id)
        co_return fail(id.error().description);
    AutomationPort& app = *port_.get();
    const bool zoom = toolName == "auto_zoom";
    // Started before the co_await, one of the two only: GCC 12 runs both arms of a
    // conditional inside a co_await expression.
    QFuture<Result<std::int64_t, ApiError>> running;
    if (zoom)
        running = app.apiGenerateAutoZoom(*id);
    else
        running = app.apiGenerateCaptions(*id);
    QCoro::Task<std::optional<Result<std::int64_t, ApiError>>> settling = finished(std::move(running));
    const std::optional<Result<std::int64_t, ApiError>> count = co_await settling;
    // Two layers to open: an empty optional means that the future was cancelled because the root
    // state went away, an error inside it that the operation itself failed.
    if (!count)
        co_return Answer{false, notAvailable};
    if (!*count)
        co_return fail(count->error().message);
    co_return Answer{true, std::to_string(**count) + (zoom ? " auto-zoom keyframes generated from cursor click data"
                                                         : " captions generated via on-device speech recognition")};
}

QCoro::Task<ToolExecutor::Outcome> ToolExecutor::exportProject(const ToolInput& input)
{
    AutomationPort& app = *port_.get();
    std::optional<std::string> outputPath = input.text("outputPath");
    if (outputPath) {
        // Tested on the path as sent, before it is placed: joined to the exports folder,
        // "../a.mp4" would lead out of it.
        if (hasParentSegment(*outputPath))
            co_return fail("Output path must not contain '..': " + *outputPath);
        outputPath = placedOutputPath(*outputPath, app.currentBundle());
    }
    // Without an outputPath the optional is passed on empty; a missing codec becomes "h264".
    const std::optional<Result<std::string, ApiError>> exported = co_await finished(
        app.apiExport(input.text("preset").value_or(""), input.text("codec").value_or("h264"), outputPath));
    if (!exported)
        co_return Answer{false, notAvailable};
    // As in analyse, the outer optional stands for cancellation and the inner result for the
    // export's own failure.
    if (!*exported)
        co_return fail(exported->error().message);
    co_return Answer{true, "Exported to " + **exported};
}
