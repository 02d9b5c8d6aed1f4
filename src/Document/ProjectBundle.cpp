/*
 * Keeps one project in memory and its bundle folder on disk in step. Edits go through update(),
 * which notifies observers around the change and then saves at once or starts a timer, so that a
 * burst of edits shares a write. The paths meet in save(): it stamps the date, encodes, replaces
 * project.json, then adds a snapshot when one is due and a preview image. pendingSaveDirty_,
 * lastSaveAt_ and lastVersionAt_ carry the timing between calls. Restoring an older version first
 * keeps the current state as a snapshot, then replaces it and saves.
 */
#include "Document/ProjectBundle.h"

#include "Document/BundleFiles.h"
#include "Document/BundlePreviewPainter.h"
#include "Document/Codec/JsonCodec.h"
#include "Support/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <system_error>

namespace {

const Log projectBundleLog{"ProjectBundle"};

ProjectBundleError folderError(const std::filesystem::path& folder, const std::error_code& error)
{
    return ProjectBundleError{ProjectBundleError::Code::fileSystem,
                              fmt::format("Could not create the folder \"{}\": {}", folder.string(), error.message())};
}

ProjectBundleError codecError(ProjectBundleError::Code code, const CodecError& error)
{
    return ProjectBundleError{code, error.description()};
}

// Reads and decodes a project or snapshot file, refusing a schema newer than ours.
Result<Project, ProjectBundleError> readProject(const std::filesystem::path& file)
{
    Result<std::string, ProjectBundleError> bytes = readProjectFile(file);
    if (!bytes)
        return fail(std::move(bytes.error()));
    Result<Project, CodecError> project = decodeDocument<Project>(*bytes);
    if (!project)
        return fail(codecError(ProjectBundleError::Code::invalidFile, project.error()));
    if (project->schemaVersion > Project::currentSchemaVersion)
        return fail(ProjectBundleError{ProjectBundleError::Code::newerVersion, {}});
    return std::move(*project);
}

// "yyyyMMdd-HHmmss" in the machine's time zone.
std::string snapshotStem(Date date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025 and 01. The zero
    // padding keeps the digit counts that isSnapshotFileName expects.
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

int millisecondsOfSecond(Date date)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // The second remainder keeps dates before the epoch within 0...999: -1 ms gives -1, then 999,
    // and stays 999; 1500 ms gives 500, then 1500, then 500.
    return static_cast<int>(((milliseconds % 1000) + 1000) % 1000);
}

// The names snapshots are written under; pruning touches nothing else.
bool isSnapshotFileName(const std::string& name)
{
    static const std::regex pattern(R"(^[0-9]{8}-[0-9]{6}(-[0-9]{3})?\.json$)");
    return std::regex_match(name, pattern);
}

// The temporary file of a snapshot write that was killed before its rename.
bool isSnapshotLeftoverName(const std::string& name)
{
    static constexpr std::string_view suffix = ".new";
    return name.ends_with(suffix) && isSnapshotFileName(name.substr(0, name.size() - suffix.size()));
}

// Removes the regular files of `folder` named as killed snapshot writes leave them; a
// listing or removal that fails is left for the next time.
void removeSnapshotLeftovers(const std::filesystem::path& folder)
{
    // Two error codes: `error` ends the walk when listing fails, while `ignored` keeps one
    // unreadable entry from stopping the rest.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // is_regular_file follows links, so is_symlink is asked as well to leave a link to a file
        // alone.
        if (isSnapshotLeftoverName(it->path().filename().string()) && it->is_regular_file(ignored)
            && !it->is_symlink(ignored)) {
            if (std::filesystem::remove(it->path(), ignored))
                projectBundleLog.info("removed the leftover of an interrupted snapshot: {}", it->path().filename().string());
        }
    }
}

Date modificationTime(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, error);
    if (error)
        return kDistantPast;
    return std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(time));
}

// The visible ".json" files of a folder with their modification times, by name; empty
// when the folder is missing or cannot be listed. Folders, FIFOs, devices and sockets are
// never snapshots; an entry whose type cannot be read (a dangling link) is kept, and
// loading it fails like a missing file.
std::vector<VersionSnapshot> jsonFiles(const std::filesystem::path& folder)
{
    std::vector<VersionSnapshot> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return files;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') || entry.path().extension() != ".json")
            continue;
        std::error_code typeError;
        const std::filesystem::file_status status = entry.status(typeError);
        if (!typeError && status.type() != std::filesystem::file_type::regular)
            continue;
        files.push_back(VersionSnapshot{entry.path(), modificationTime(entry.path())});
    }
    // Directory order is unspecified; sorting by name gives the stable sorts in listVersions and
    // pruneOldVersions a fixed order for equal times.
    std::sort(files.begin(), files.end(),
              [](const VersionSnapshot& a, const VersionSnapshot& b) { return a.file.filename() < b.file.filename(); });
    return files;
}

} // namespace

BundleClock BundleClock::system()
{
    // Intervals are measured on the steady clock, so setting the system time does not disturb
    // autosaving; the wall clock supplies modifiedAt and the snapshot names.
    return BundleClock{[] { return std::chrono::steady_clock::now(); },
                       [] { return std::chrono::system_clock::now(); }};
}

ProjectBundle::ProjectBundle(std::filesystem::path folder, Project project, BundleClock clock, QObject* parent)
    : QObject(parent)
    , folder_(std::move(folder))
    , project_(std::move(project))
    , clock_(std::move(clock))
{
    pendingSaveTimer_.setSingleShot(true);
    pendingSaveTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pendingSaveTimer_, &QTimer::timeout, this, &ProjectBundle::saveFromTimer);
}

ProjectBundle::~ProjectBundle()
{
    // A change still waiting for the timer is written here, as the timer goes away with the
    // object. A destructor can return no error, so a failure is logged and signalled.
    if (Result<void, ProjectBundleError> saved = flushPendingSave(); !saved) {
        projectBundleLog.error("save on close failed: {}", saved.error().description());
        emit saveFailed(saved.error());
    }
}

Result<std::unique_ptr<ProjectBundle>, ProjectBundleError> ProjectBundle::load(const std::filesystem::path& folder,
                                                                               BundleClock clock)
{
    Result<Project, ProjectBundleError> project = readFolder(folder);
    if (!project)
        return fail(std::move(project.error()));
    return std::make_unique<ProjectBundle>(folder, std::move(*project), std::move(clock));
}

Result<Project, ProjectBundleError> ProjectBundle::readFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "project.json";
    std::error_code error;
    // symlink_status does not follow links, so a project.json that is a dangling link counts as
    // present and fails in readProject, not as notAProject.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return fail(ProjectBundleError{ProjectBundleError::Code::notAProject, {}});
    Result<Project, ProjectBundleError> project = readProject(file);
    // Leftovers go only after the project has been read, so a folder that fails to open keeps its
    // files as they were.
    if (project)
        removeSnapshotLeftovers(folder / "versions");
    return project;
}

Result<void, ProjectBundleError> ProjectBundle::ensureOnDisk()
{
    for (const std::filesystem::path& folder :
         {folder_, mediaDirectory(), thumbnailDirectory(), exportDirectory(), versionsDirectory()}) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return fail(folderError(folder, error));
    }
    return save();
}

void ProjectBundle::changeProject(const std::function<void(Project&)>& change)
{
    // During the first signal observers still see the old project, during the second the new one.
    // Nothing is saved here; update() and restore() see to that.
    emit projectWillChange();
    change(project_);
    emit projectDidChange();
}

void ProjectBundle::setProject(Project project)
{
    changeProject([&](Project& current) { current = std::move(project); });
}

void ProjectBundle::update(const std::function<void(Project&)>& change)
{
    changeProject(change);
    scheduleSave();
}

// Saves at once when the last save is at least the interval ago or there was none, and otherwise
// arms the timer for the rest. The wait runs from the last save, not from this edit, so steady
// editing cannot push the save back: with an interval of 1000 ms, edits 300 and 800 ms after a
// save wait 700 and 200 ms, both ending at the same moment.
void ProjectBundle::scheduleSave()
{
    pendingSaveDirty_ = true;
    const auto now = clock_.monotonic();
    const auto elapsed = lastSaveAt_ ? now - *lastSaveAt_ : std::chrono::steady_clock::duration::max();
    if (elapsed >= autosaveDebounceInterval) {
        pendingSaveTimer_.stop();
        if (Result<void, ProjectBundleError> saved = save(); !saved) {
            projectBundleLog.error("save failed: {}", saved.error().description());
            emit saveFailed(saved.error());
        }
        return;
    }
    // A clock that ran backwards gives a negative elapsed time: never wait past a second.
    const auto remaining = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(autosaveDebounceInterval - elapsed),
                                      std::chrono::milliseconds{0}, autosaveDebounceInterval);
    // Rounding up to whole milliseconds keeps the wait from being shorter than the interval needs;
    // starting a running timer replaces its earlier wait.
    pendingSaveTimer_.start(remaining);
}

void ProjectBundle::saveFromTimer()
{
    // A direct save() clears the flag but does not stop the timer, so a timeout may find nothing
    // left to write.
    if (!pendingSaveDirty_)
        return;
    if (Result<void, ProjectBundleError> saved = save(); !saved) {
        projectBundleLog.error("debounced save failed: {}", saved.error().description());
        emit saveFailed(saved.error());
    }
}

Result<void, ProjectBundleError> ProjectBundle::flushPendingSave()
{
    // The timer stops even if the save below fails; the change then stays marked as pending for
    // the next update or flush.
    pendingSaveTimer_.stop();
    if (!pendingSaveDirty_)
        return {};
    return save();
}

Result<void, ProjectBundleError> ProjectBundle::save()
{
    // The date of a write is no change of the user's: observers heard of the change that
    // asked for this save, and are not told a second time.
    project_.modifiedAt = clock_.wall();

    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error)
        return fail(folderError(folder_, error));
    Result<std::string, CodecError> bytes = encodeDocument(project_);
    if (!bytes)
        return fail(codecError(ProjectBundleError::Code::encodingFailed, bytes.error()));
    // A file that opening would refuse is not written: the last one that opens stays.
    if (bytes->size() > kMaxProjectFileBytes)
        return fail(ProjectBundleError{ProjectBundleError::Code::fileTooLarge,
                                       fmt::format("The project is too large to save ({} bytes; the limit is {} MiB).",
                                                   bytes->size(), kMaxProjectFileBytes >> 20)});
    // The encoding and size checks come before this write, so a project they refuse leaves
    // project.json and the pending flag untouched.
    if (Result<void, ProjectBundleError> written = writeFileAtomically(projectJSONPath(), *bytes); !written)
        return written;

    // The project file is safe; a snapshot, pruning or preview that fails costs nothing more.
    const auto now = clock_.monotonic();
    // A snapshot is due on the first save, once versionInterval has passed, or when the clock
    // reads earlier than the last snapshot. It reuses the bytes just written, so it matches the
    // project file.
    if (!lastVersionAt_ || now - *lastVersionAt_ >= versionInterval || now < *lastVersionAt_)
        writeVersionSnapshot(*bytes);
    writeBundlePreview();

    // Reached only after project.json was written; an early return keeps a pending change pending.
    // The clock is read again so that the interval starts when the save ends.
    lastSaveAt_ = clock_.monotonic();
    pendingSaveDirty_ = false;
    return {};
}

void ProjectBundle::keepVersion()
{
    Result<std::string, CodecError> bytes = encodeDocument(project_);
    if (!bytes) {
        projectBundleLog.info("version not kept: {}", bytes.error().description());
        return;
    }
    const std::vector<VersionSnapshot> versions = listVersions();
    if (!versions.empty()) {
        // listVersions puts the newest first. modifiedAt is part of the bytes, so a project saved
        // again since that snapshot differs by its date alone.
        if (Result<std::string, ProjectBundleError> newest = readProjectFile(versions.front().file);
            newest && *newest == *bytes) {
            lastVersionAt_ = clock_.monotonic();
            return;
        }
    }
    writeVersionSnapshot(*bytes);
}

void ProjectBundle::writeVersionSnapshot(std::string_view bytes)
{
    // Set before any step can fail, so a failing snapshot is tried again after versionInterval
    // instead of on every save.
    lastVersionAt_ = clock_.monotonic();
    const std::filesystem::path folder = versionsDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return;
    const std::string stem = snapshotStem(clock_.wall());
    std::filesystem::path file = folder / (stem + ".json");
    // Two snapshots within one second would share a name, so the second gets its milliseconds
    // added, such as -042. A dangling link also counts as a taken name.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        file = folder / fmt::format("{}-{:03}.json", stem, millisecondsOfSecond(clock_.wall()));
    if (Result<void, ProjectBundleError> written = writeFileAtomically(file, bytes); !written)
        projectBundleLog.info("snapshot not written: {}", written.error().description());
    pruneOldVersions();
}

void ProjectBundle::pruneOldVersions()
{
    removeSnapshotLeftovers(versionsDirectory());
    std::vector<VersionSnapshot> snapshots = jsonFiles(versionsDirectory());
    // Other .json files in the folder show up in listVersions, but are neither counted nor removed
    // here.
    std::erase_if(snapshots, [](const VersionSnapshot& s) { return !isSnapshotFileName(s.file.filename().string()); });
    if (snapshots.size() <= maxVersions)
        return;
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const VersionSnapshot& a, const VersionSnapshot& b) { return a.savedAt < b.savedAt; });
    // The return above keeps the unsigned difference positive. With 53 snapshots and a limit of
    // 50, indexes 0 to 2 would go, the three oldest.
    for (std::size_t i = 0; i < snapshots.size() - maxVersions; ++i) {
        std::error_code error;
        std::filesystem::remove(snapshots[i].file, error);
    }
}

void ProjectBundle::writeBundlePreview()
{
    const QByteArray jpeg = paintBundlePreview(project_, thumbnailDirectory());
    if (jpeg.isEmpty())
        return;
    // No folder icon here: Linux file managers have no common place for one.
    if (Result<void, ProjectBundleError> written =
            writeFileAtomically(previewImagePath(), std::string_view(jpeg.constData(), jpeg.size()));
        !written)
        projectBundleLog.info("preview not written: {}", written.error().description());
}

ClipMediaPaths ProjectBundle::newClipMediaPaths(const Uuid& clipId) const
{
    const std::string base = "media/clip-" + clipId.uuidString();
    ClipMediaPaths paths;
    paths.videoRelative = base + ".mov";
    paths.audioRelative = base + ".m4a";
    paths.cursorRelative = base + "-cursor.json";
    paths.eventsRelative = base + "-events.json";
    paths.cameraRelative = base + "-camera.mov";
    paths.videoPath = folder_ / paths.videoRelative;
    paths.audioPath = folder_ / paths.audioRelative;
    paths.cursorPath = folder_ / paths.cursorRelative;
    paths.eventsPath = folder_ / paths.eventsRelative;
    paths.cameraPath = folder_ / paths.cameraRelative;
    return paths;
}

std::optional<std::filesystem::path> ProjectBundle::mediaPath(std::string_view relativePath) const
{
    return resolveBundleMediaPath(folder_, relativePath);
}

std::vector<VersionSnapshot> ProjectBundle::listVersions() const
{
    std::vector<VersionSnapshot> snapshots = jsonFiles(versionsDirectory());
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const VersionSnapshot& a, const VersionSnapshot& b) { return a.savedAt > b.savedAt; });
    return snapshots;
}

Result<Project, ProjectBundleError> ProjectBundle::loadVersion(const VersionSnapshot& snapshot) const
{
    return readProject(snapshot.file);
}

Result<void, ProjectBundleError> ProjectBundle::restore(Project project)
{
    // Checked before anything changes, so a refused project leaves the current one and its
    // versions untouched.
    if (project.schemaVersion > Project::currentSchemaVersion)
        return fail(ProjectBundleError{ProjectBundleError::Code::newerVersion, {}});
    keepVersion();   // the state being left stays within reach
    setProject(std::move(project));
    // Saved directly instead of through scheduleSave, so the caller receives the error; the
    // project in memory is already replaced by then.
    return save();
}
