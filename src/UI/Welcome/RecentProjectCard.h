#pragma once

#include "App/RecentProject.h"
#include "App/RecentProjectsStore.h"
#include "UI/Accessibility/AccessibleValue.h"
#include "UI/Welcome/HoverButton.h"

#include <QImage>
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

// One recent project on the welcome screen: its thumbnail (the video symbol until there
// is one), its name, and "<duration> • <how long ago>", growing by 1.03 while hovered.
// A click emits clicked(); the grid opens the project.
//
// The thumbnail is the store's file for the entry, read and decoded on a worker when the
// card is first shown, and again whenever the entry's thumbnailPath changes. Only the
// newest read of a card that still exists sets its picture: a read that ends after the
// card is gone, or after a newer read began, is dropped.
class RecentProjectCard : public HoverButton, public AccessibleValue {
    Q_OBJECT
public:
    static constexpr double thumbnailAspect = 1.6;
    static constexpr double hoverScale = 1.03;

    // Reads and decodes one picture file; runs on a worker. A null image: none.
    using ThumbnailReader = std::function<QImage(const std::filesystem::path&)>;
    static ThumbnailReader fileReader();
    // The pool the cards read on. Not Qt's global pool: Qt's painting splits large fills over
    // that pool and waits for them, so a slow read there would stall drawing (on two cores,
    // freeze it until the read ends).
    static QThreadPool& thumbnailReads();

    RecentProjectCard(RecentProject project, const RecentProjectsStore& store, ThumbnailReader reader,
                      RecentProjectsStore::Clock now, QWidget* parent = nullptr);

    const RecentProject& project() const { return project_; }
    // The entry as the store has it now; a new thumbnailPath, or the file written again
    // since it was read, reads the picture again.
    void setProject(RecentProject project);

    // The picture shown; null while the placeholder shows.
    const QImage& thumbnail() const { return thumbnail_; }
    QString durationText() const;
    // Against the clock's current time, as each drawing does.
    QString dateText() const;
    // "<duration>, <date>".
    QString accessibleValue() const override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void thumbnailChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadThumbnail();
    void setThumbnail(QImage image);

    RecentProject project_;
    const RecentProjectsStore& store_;
    ThumbnailReader reader_;
    RecentProjectsStore::Clock now_;
    QImage thumbnail_;
    bool loadedOnce_ = false;
    std::uint64_t newestLoad_ = 0;
    std::optional<std::filesystem::file_time_type> loadedWriteTime_;   // of the file last read
};
