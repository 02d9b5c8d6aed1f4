/*
 * Keeps a short list of projects in memory and mirrors it as JSON in the user settings. The
 * constructor decodes the stored list; after that every change builds a new vector and hands it to
 * setProjects(), which stores it and then signals. registerBundle() adds an entry and connects the
 * bundle's change signal to refresh(), which updates the length and asks scheduleThumbnail() for a
 * picture when the first clip's movie differs. That picture arrives later through
 * updateThumbnailPath(). The maps keyed by project id decide which thumbnail results still count.
 */
#include "App/RecentProjectsStore.h"

#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Platform/Settings/UserSettings.h"
#include "Thumbnails/ThumbnailGenerator.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The list keeps its members in the order written, unsorted.
using OrderedJson = nlohmann::ordered_json;

QString fileURLString(const std::filesystem::path& folder)
{
    return QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString(QUrl::FullyEncoded);
}

std::optional<std::filesystem::path> folderOfFileURL(const std::string& text)
{
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return std::filesystem::path(url.toLocalFile().toStdString());
}

// Unknown members are ignored, but a missing or mistyped required one rejects the entry, and
// decode() then rejects the whole list.
std::optional<RecentProject> decodeEntry(const OrderedJson& json)
{
    if (!json.is_object())
        return std::nullopt;
    // The pointer refers into `json` and is null for a member that is absent or not a string.
    const auto string = [&json](const char* key) -> const std::string* {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* projectID = string("projectID");
    const std::string* name = string("name");
    const std::string* storedURL = string("bundleURL");
    const std::string* lastOpened = string("lastOpened");
    const auto duration = json.find("durationSeconds");
    if (!projectID || !name || !storedURL || !lastOpened || duration == json.end() || !duration->is_number())
        return std::nullopt;

    RecentProject project;
    const std::optional<Uuid> id = Uuid::fromString(*projectID);
    const std::optional<std::filesystem::path> folder = folderOfFileURL(*storedURL);
    const Result<Date, CodecError> date = dateFromIso8601(*lastOpened);
    if (!id || !folder || !date)
        return std::nullopt;
    project.projectID = *id;
    project.name = *name;
    project.bundlePath = *folder;
    project.lastOpened = *date;
    project.durationSeconds = duration->get<double>();
    // Absent and null both mean no thumbnail; a value of another type rejects the entry.
    if (const auto thumbnail = json.find("thumbnailPath"); thumbnail != json.end() && !thumbnail->is_null()) {
        if (!thumbnail->is_string())
            return std::nullopt;
        project.thumbnailPath = thumbnail->get<std::string>();
    }
    return project;
}

} // namespace

RecentProjectsStore& RecentProjectsStore::shared()
{
    static RecentProjectsStore store(UserSettings::shared());
    return store;
}

RecentProjectsStore::Clock RecentProjectsStore::systemNow()
{
    return [] { return std::chrono::system_clock::now(); };
}

RecentProjectsStore::ThumbnailMaker RecentProjectsStore::generatedThumbnail()
{
    return [](const std::filesystem::path& movie, double atSecond, QSize targetSize, const std::filesystem::path& into) {
        return ThumbnailGenerator::generate(movie, atSecond, targetSize, into);
    };
}

RecentProjectsStore::RecentProjectsStore(UserSettings& defaults, Clock now, ThumbnailMaker makeThumbnail,
                                         QObject* parent)
    : QObject(parent), defaults_(defaults), now_(std::move(now)), makeThumbnail_(std::move(makeThumbnail))
{
    // A missing or unreadable value leaves the list empty; nothing is written or signalled here.
    const QVariant stored = defaults_.value(QString::fromLatin1(storageKey));
    if (stored.isValid())
        projects_ = decode(stored.toByteArray()).value_or(std::vector<RecentProject>{});
}

std::optional<QByteArray> RecentProjectsStore::encode(const std::vector<RecentProject>& projects)
{
    OrderedJson list = OrderedJson::array();
    for (const RecentProject& project : projects) {
        // JSON has no NaN or infinity: the library would write null, which decodeEntry() refuses,
        // so one such length would make the stored list unreadable.
        if (!std::isfinite(project.durationSeconds))
            return std::nullopt;
        // Members are written in the order assigned here, so moving a line changes the stored
        // text.
        OrderedJson entry = OrderedJson::object();
        entry["projectID"] = project.projectID.uuidString();
        entry["name"] = project.name;
        entry["bundleURL"] = fileURLString(project.bundlePath).toStdString();
        entry["lastOpened"] = iso8601String(project.lastOpened);
        if (project.thumbnailPath)
            entry["thumbnailPath"] = *project.thumbnailPath;
        entry["durationSeconds"] = project.durationSeconds;
        list.push_back(std::move(entry));
    }
    try {
        return QByteArray::fromStdString(list.dump());
    } catch (const nlohmann::json::exception&) {   // a name that is not UTF-8
        return std::nullopt;
    }
}

std::optional<std::vector<RecentProject>> RecentProjectsStore::decode(const QByteArray& data)
{
    // With exceptions turned off, malformed or empty input yields a discarded value, which fails
    // the array check. "[]" is valid and gives an empty list, not none.
    const OrderedJson json = OrderedJson::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (!json.is_array())
        return std::nullopt;
    std::vector<RecentProject> projects;
    for (const OrderedJson& element : json) {
        std::optional<RecentProject> project = decodeEntry(element);
        if (!project)
            return std::nullopt;
        projects.push_back(std::move(*project));
    }
    return projects;
}

// The one place that changes the list after construction. Replacing projects_ invalidates
// iterators and references into it, so callers work on a copy. When encoding fails the settings
// keep their former value, yet the new list stays in memory and is signalled.
void RecentProjectsStore::setProjects(std::vector<RecentProject> projects)
{
    projects_ = std::move(projects);
    if (const std::optional<QByteArray> data = encode(projects_))
        defaults_.setValue(QString::fromLatin1(storageKey), *data);
    emit projectsChanged();
}

void RecentProjectsStore::registerBundle(const ProjectBundle& bundle)
{
    const Project& project = bundle.project();
    RecentProject entry{project.id, project.name, bundle.folder(), now_(), std::nullopt, timeMap(project.timeline).length};
    std::vector<RecentProject> projects{std::move(entry)};
    // The new entry already counts towards the limit: with twelve other projects listed, eleven
    // are copied and the oldest falls off.
    for (const RecentProject& existing : projects_) {
        if (existing.projectID != project.id && projects.size() < maxItems)
            projects.push_back(existing);
    }
    setProjects(std::move(projects));
    // The new entry has no thumbnail path, so the remembered movie is forgotten; otherwise
    // scheduleThumbnail() would skip an unchanged movie and the entry would stay without a
    // picture.
    thumbnailMovie_.erase(project.id);
    scheduleThumbnail(bundle);
    // Registering a project again replaces its connection, so one change does not refresh twice.
    // The first time, the map supplies an empty connection and disconnecting it does nothing.
    disconnect(followed_[project.id]);
    followed_[project.id] = connect(&bundle, &ProjectBundle::projectDidChange, this, [this, &bundle] { refresh(bundle); });
}

void RecentProjectsStore::refresh(const ProjectBundle& bundle)
{
    const Project& project = bundle.project();
    const auto found = std::find_if(projects_.begin(), projects_.end(),
                                    [&project](const RecentProject& entry) { return entry.projectID == project.id; });
    if (found == projects_.end())
        return;
    const double duration = timeMap(project.timeline).length;
    // Changes that leave the length alone cause no write or signal here. `found` must not be used
    // after setProjects().
    if (found->durationSeconds != duration) {
        std::vector<RecentProject> projects = projects_;
        projects[static_cast<std::size_t>(found - projects_.begin())].durationSeconds = duration;
        setProjects(std::move(projects));
    }
    scheduleThumbnail(bundle);
}

void RecentProjectsStore::scheduleThumbnail(const ProjectBundle& bundle)
{
    const Project& project = bundle.project();
    if (project.timeline.clips.empty())
        return;
    const std::optional<std::filesystem::path> movie = bundle.mediaPath(project.timeline.clips.front().sourceVideoPath);
    if (!movie)
        return;
    const Uuid projectID = project.id;
    // Also skips while a request for the same movie is still running.
    if (const auto made = thumbnailMovie_.find(projectID); made != thumbnailMovie_.end() && made->second == *movie)
        return;
    thumbnailMovie_[projectID] = *movie;
    // If movie A gets task 1 and movie B task 2, a late result of task 1 finds 2, or no number
    // once task 2 is done, and is ignored.
    const std::uint64_t task = ++nextThumbnailTask_;
    newestThumbnailTask_[projectID] = task;
    // The store as context brings the continuation to its thread and drops it if the store is
    // gone. It captures values, not the bundle, which may be closed by then.
    makeThumbnail_(*movie, thumbnailSecond, thumbnailSize, bundle.folder() / thumbnailRelativePath)
        .then(this, [this, projectID, task](bool written) {
            const auto newest = newestThumbnailTask_.find(projectID);
            if (newest == newestThumbnailTask_.end() || newest->second != task)
                return;
            newestThumbnailTask_.erase(newest);
            if (written)
                updateThumbnailPath(projectID, thumbnailRelativePath);
            else
                thumbnailMovie_.erase(projectID);   // the next change tries again
        });
}

void RecentProjectsStore::prune()
{
    std::vector<RecentProject> kept;
    for (const RecentProject& project : projects_) {
        std::error_code error;
        // The error_code overload does not throw; a path that cannot be checked counts as gone.
        if (std::filesystem::exists(project.bundlePath, error))
            kept.push_back(project);
    }
    if (kept.size() != projects_.size())
        setProjects(std::move(kept));
}

// Bundles stay connected, but refresh() and updateThumbnailPath() ignore projects without an
// entry, so a cleared one returns only by registering.
void RecentProjectsStore::clear() { setProjects({}); }

// Writes and signals even when no entry matched.
void RecentProjectsStore::remove(const Uuid& projectID)
{
    std::vector<RecentProject> kept = projects_;
    std::erase_if(kept, [&projectID](const RecentProject& project) { return project.projectID == projectID; });
    setProjects(std::move(kept));
}

std::optional<std::filesystem::path> RecentProjectsStore::thumbnailFile(const RecentProject& project) const
{
    if (!project.thumbnailPath)
        return std::nullopt;
    const std::filesystem::path file = project.bundlePath / *project.thumbnailPath;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    return file;
}

// Signals even when the path is unchanged, since the picture behind it may be new. An entry
// removed while its thumbnail was being made is not brought back.
void RecentProjectsStore::updateThumbnailPath(const Uuid& projectID, const std::string& relativePath)
{
    const auto found = std::find_if(projects_.begin(), projects_.end(),
                                    [&projectID](const RecentProject& project) { return project.projectID == projectID; });
    if (found == projects_.end())
        return;
    std::vector<RecentProject> projects = projects_;
    projects[static_cast<std::size_t>(found - projects_.begin())].thumbnailPath = relativePath;
    setProjects(std::move(projects));
}
