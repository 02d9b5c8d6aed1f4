#pragma once

#include "App/RecentProject.h"

#include <QFuture>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class ProjectBundle;
class UserSettings;

// The projects opened or created most recently, newest first, at most twelve, kept in the
// user settings as one compact JSON array. Each registration makes the project's poster
// frame, "thumbnails/recent.jpg" inside its bundle, in the background. Main thread only.
//
// The stored list is read strictly: one entry that is not exactly right makes the whole
// list unreadable, and the store starts empty (the next write replaces it).
class RecentProjectsStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* storageKey = "tech.tarnwick.velnor.screen.recentProjects";
    static constexpr std::size_t maxItems = 12;
    static constexpr const char* thumbnailRelativePath = "thumbnails/recent.jpg";
    static constexpr QSize thumbnailSize{320, 180};
    static constexpr double thumbnailSecond = 1.0;

    // Writes a JPEG frame of a movie; the future says whether the file was written.
    using ThumbnailMaker = std::function<QFuture<bool>(const std::filesystem::path& movie, double atSecond,
                                                       QSize targetSize, const std::filesystem::path& into)>;
    using Clock = std::function<Date()>;

    // The user's list, over the shared user settings.
    static RecentProjectsStore& shared();

    // Loads the list stored in `defaults`.
    explicit RecentProjectsStore(UserSettings& defaults, Clock now = systemNow(),
                                 ThumbnailMaker makeThumbnail = generatedThumbnail(), QObject* parent = nullptr);

    const std::vector<RecentProject>& projects() const { return projects_; }

    // Puts the bundle's project at the front (dropping its older entry, wherever that
    // bundle was), keeps twelve, writes the list and starts the thumbnail of its first clip.
    // From then on the entry follows the bundle while it lives (refresh()).
    void registerBundle(const ProjectBundle& bundle);
    // Brings the bundle's entry, where it stands in the list, up to date: its length, and
    // its thumbnail when the first clip's movie is another than the thumbnail was made of.
    // Nothing happens for a project that has no entry.
    void refresh(const ProjectBundle& bundle);
    // Drops entries whose bundle folder is gone; writes only when something was dropped.
    void prune();
    void clear();
    void remove(const Uuid& projectID);
    // The thumbnail file, when the entry has one and it exists.
    std::optional<std::filesystem::path> thumbnailFile(const RecentProject& project) const;
    // Sets the thumbnail of the first entry of that project, in place, and writes the list.
    void updateThumbnailPath(const Uuid& projectID, const std::string& relativePath);

    // The stored form of a list, and back; none when it cannot be written or read.
    static std::optional<QByteArray> encode(const std::vector<RecentProject>& projects);
    static std::optional<std::vector<RecentProject>> decode(const QByteArray& data);

    static Clock systemNow();
    static ThumbnailMaker generatedThumbnail();

signals:
    void projectsChanged();

private:
    void setProjects(std::vector<RecentProject> projects);
    void scheduleThumbnail(const ProjectBundle& bundle);

    UserSettings& defaults_;
    Clock now_;
    ThumbnailMaker makeThumbnail_;
    std::vector<RecentProject> projects_;
    // The newest thumbnail task of each project; an older one finishing later publishes nothing.
    std::map<Uuid, std::uint64_t> newestThumbnailTask_;
    // The movie each project's thumbnail was last asked of.
    std::map<Uuid, std::filesystem::path> thumbnailMovie_;
    // The bundle each entry follows; the connection ends with the bundle.
    std::map<Uuid, QMetaObject::Connection> followed_;
    std::uint64_t nextThumbnailTask_ = 0;
};
