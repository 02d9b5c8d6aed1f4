#pragma once

#include "UI/Recording/RecordingFlowFixture.h"
#include "UI/Welcome/WelcomeView.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>
#include <vector>

// Receives the web pages the desktop would open (QDesktopServices) while it exists.
class OpenedWebPages : public QObject {
    Q_OBJECT
public:
    OpenedWebPages()
    {
        for (const char* scheme : {"https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~OpenedWebPages() override
    {
        for (const char* scheme : {"https", "http"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// A root state that may record, with a recent-projects store whose entries the test
// writes itself (real bundle folders, thumbnails it paints), a clock it sets, and a
// thumbnail reader that counts its reads.
struct WelcomeFixture : RecordingFlowFixture {
    // A store holding exactly `entries`, as read from the user's settings; the root state
    // registers opened projects in it.
    RecentProjectsStore& storeWith(const std::vector<RecentProject>& entries)
    {
        const std::optional<QByteArray> stored = RecentProjectsStore::encode(entries);
        EXPECT_TRUE(stored);
        defaults.setValue(QString::fromLatin1(RecentProjectsStore::storageKey), *stored);
        store = std::make_unique<RecentProjectsStore>(
            defaults, [this] { return clockNow; },
            [](const std::filesystem::path&, double, QSize, const std::filesystem::path&) {
                return QtFuture::makeReadyFuture(false);
            });
        environmentValue.recentProjects = store.get();
        return *store;
    }

    // A real bundle named `name`, and its entry opened `ago` before the clock's time.
    RecentProject recentBundle(const std::string& name, std::chrono::seconds ago = std::chrono::seconds{60},
                               double durationSeconds = 75, std::optional<std::string> thumbnailPath = std::nullopt)
    {
        Project project = sampleProject(name);
        const std::filesystem::path folder = makeBundle(name, project);
        return RecentProject{project.id, name, folder, clockNow - ago, std::move(thumbnailPath), durationSeconds};
    }

    // Paints a picture of one colour where the entry's thumbnail belongs.
    static void paintThumbnail(const RecentProject& entry, const QColor& color,
                               const std::string& relative = RecentProjectsStore::thumbnailRelativePath)
    {
        const std::filesystem::path file = entry.bundlePath / relative;
        std::filesystem::create_directories(file.parent_path());
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(color);
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "JPG"));
    }

    WelcomeOptions options()
    {
        WelcomeOptions made;
        made.links = {QUrl(QStringLiteral("https://example.test/tutorial")), QUrl(QStringLiteral("https://example.test/docs")),
                      QUrl(QStringLiteral("https://example.test/maker"))};
        made.readThumbnail = [this](const std::filesystem::path& file) {
            ++reads;
            return RecentProjectCard::fileReader()(file);
        };
        made.now = [this] { return clockNow; };
        return made;
    }

    std::unique_ptr<AppState> makeWelcomeState()
    {
        auto state = std::make_unique<AppState>(environmentValue);
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        return state;
    }

    Date clockNow = bundleClock.wall() + std::chrono::hours(24);
    std::unique_ptr<RecentProjectsStore> store;
    std::atomic<int> reads{0};
};
