#pragma once

#include "Document/ClipMediaPaths.h"
#include "Document/Project.h"
#include "Document/ProjectBundleError.h"
#include "Document/VersionSnapshot.h"
#include "Support/Result.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The clocks a bundle reads. The save throttle measures on the monotonic one, so a wall
// clock set back or forward never stretches the wait; the wall clock dates the project
// and names the snapshots. Tests pass their own.
struct BundleClock {
    std::function<std::chrono::steady_clock::time_point()> monotonic;
    std::function<Date()> wall;

    static BundleClock system();
};

// An open project: the folder on disk and the one Project held in memory. The single
// owner of the project while it is open and the only writer of its files. Changes are
// saved at most once a second; a change that comes sooner is written by a one-shot
// timer when the second since the last save is over. Every save replaces "project.json"
// atomically and writes "preview.jpg" as the installed painter draws it
// (Document/BundlePreviewPainter.h). A save keeps its bytes as a version snapshot when it
// is this bundle's first or comes five minutes or more after the last snapshot, so that
// minutes of slider drags do not push the older states out; keepVersion() keeps one at
// once (the app does on opening and before a restore). The 30 newest are kept.
// Lives on the main thread; saves run synchronously there.
//
// Folder layout: "project.json", "preview.jpg", and the folders "media", "thumbnails",
// "exports" and "versions".
class ProjectBundle : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maxVersions = 30;
    static constexpr std::chrono::milliseconds autosaveDebounceInterval{1000};
    static constexpr std::chrono::minutes versionInterval{5};

    // Binds a folder and a project; touches no file.
    ProjectBundle(std::filesystem::path folder, Project project, BundleClock clock = BundleClock::system(),
                  QObject* parent = nullptr);
    // A change still waiting for the timer is written, never dropped; a failure is
    // logged and signalled.
    ~ProjectBundle() override;

    // Opens the bundle folder: notAProject without a "project.json", newerVersion above
    // the current schema, fileTooLarge, fileSystem (also for a "project.json" that is not
    // a regular file) or invalidFile otherwise. Writes nothing; once the project is read it
    // removes what killed snapshot writes left ("versions/<stamp>.json.new"), as pruning does.
    static Result<std::unique_ptr<ProjectBundle>, ProjectBundleError> load(const std::filesystem::path& folder,
                                                                           BundleClock clock = BundleClock::system());
    // What load() does but for making the bundle: the project read, decoded and checked.
    // Safe from any thread, so a large file can be read without stalling the window.
    static Result<Project, ProjectBundleError> readFolder(const std::filesystem::path& folder);

    // Creates the folder and its "media", "thumbnails", "exports" and "versions", then
    // saves at once. The first failure is returned; folders made before it remain.
    Result<void, ProjectBundleError> ensureOnDisk();

    const Project& project() const { return project_; }
    // Replaces the project and tells observers; schedules no save.
    void setProject(Project project);
    // Applies the change (observers are told before and after) and schedules a save.
    void update(const std::function<void(Project&)>& change);

    // Writes now, without the throttle: "project.json", a snapshot, pruning, the preview.
    // Stamps the project's modifiedAt first, quietly: observers are not told of it.
    // A failure leaves the previous "project.json" as it was; a project too large to be
    // opened again is not written (fileTooLarge).
    Result<void, ProjectBundleError> save();
    // Cancels the timer and, when a change is pending, saves at once. Call before quitting.
    Result<void, ProjectBundleError> flushPendingSave();
    // Keeps the project as it is now as a version snapshot, unless the newest snapshot
    // holds the same bytes already; prunes to the 30 newest. Failures are logged: a
    // version is never worth a lost edit.
    void keepVersion();
    // A change waits to be written (also after a failed save).
    bool isSavePending() const { return pendingSaveDirty_; }

    // The names of a new recording's five files in "media"; creates nothing.
    ClipMediaPaths newClipMediaPaths(const Uuid& clipId) const;
    // A clip's media path resolved inside this bundle; std::nullopt for a path that could
    // leave it (see resolveBundleMediaPath).
    std::optional<std::filesystem::path> mediaPath(std::string_view relativePath) const;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path mediaDirectory() const { return folder_ / "media"; }
    std::filesystem::path thumbnailDirectory() const { return folder_ / "thumbnails"; }
    std::filesystem::path exportDirectory() const { return folder_ / "exports"; }
    std::filesystem::path versionsDirectory() const { return folder_ / "versions"; }
    std::filesystem::path projectJSONPath() const { return folder_ / "project.json"; }
    std::filesystem::path previewImagePath() const { return folder_ / "preview.jpg"; }

    // The ".json" files of "versions" (never a folder, FIFO or device), newest first;
    // empty when there is no such folder.
    std::vector<VersionSnapshot> listVersions() const;
    // The project a snapshot holds; refused like opening when its schema is newer.
    Result<Project, ProjectBundleError> loadVersion(const VersionSnapshot& snapshot) const;
    // Keeps the current project as a version, then makes `project` the bundle's project and
    // saves at once. A newer schema is refused
    // and changes nothing, so that a restore can never leave a bundle that won't open.
    Result<void, ProjectBundleError> restore(Project project);

signals:
    // Observers hear of every change of the project before and after it takes effect.
    void projectWillChange();
    void projectDidChange();
    // A save that no caller waits for (from a change, the timer or the destructor) failed.
    void saveFailed(const ProjectBundleError& error);

private:
    void changeProject(const std::function<void(Project&)>& change);
    void scheduleSave();
    void saveFromTimer();
    // Writes the snapshot and prunes; the time of the last version is now.
    void writeVersionSnapshot(std::string_view bytes);
    void pruneOldVersions();
    void writeBundlePreview();

    const std::filesystem::path folder_;
    Project project_;
    BundleClock clock_;
    QTimer pendingSaveTimer_;
    bool pendingSaveDirty_ = false;
    // The end of the last successful save; none: never saved, so the next change saves at once.
    std::optional<std::chrono::steady_clock::time_point> lastSaveAt_;
    // When this bundle last kept a version; none: the next save keeps one.
    std::optional<std::chrono::steady_clock::time_point> lastVersionAt_;
};
