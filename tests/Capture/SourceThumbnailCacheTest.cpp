#include "TestSupport/Workers.h"
#include "Capture/SourceThumbnailCache.h"
#include "Support/Log.h"

#include "TestSupport/CaptureFakes.h"
#include "TestSupport/TestWindows.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

namespace {

CaptureSource displaySource(std::uint32_t id)
{
    CaptureSource source;
    source.id = "display-" + std::to_string(id);
    source.kind = CaptureSource::Kind::display;
    source.displayID = id;
    return source;
}

CaptureSource windowSource(std::uint32_t id)
{
    CaptureSource source;
    source.id = "window-" + std::to_string(id);
    source.kind = CaptureSource::Kind::window;
    source.windowID = id;
    return source;
}

CaptureSource appSource(std::optional<std::string> bundle)
{
    CaptureSource source;
    source.id = "app-" + bundle.value_or("");
    source.kind = CaptureSource::Kind::app;
    source.appBundleID = std::move(bundle);
    return source;
}

std::vector<std::string> g_thumbnailLog;
void captureThumbnailLog(std::string_view line) { g_thumbnailLog.emplace_back(line); }

// Counts the screenshots it is asked for; each one waits until the test opens the gate.
struct ScriptedSnapshots {
    std::atomic<int> taken{0};
    std::atomic<bool> open{true};
    std::atomic<int> failuresLeft{0};

    SourceThumbnailCache::Snapshotter snapshotter()
    {
        return [this](const CaptureSource&) -> std::optional<QImage> {
            ++taken;
            while (!open)
                std::this_thread::sleep_for(1ms);
            if (failuresLeft > 0) {
                --failuresLeft;
                return std::nullopt;
            }
            QImage image(64, 36, QImage::Format_RGB32);
            image.fill(Qt::green);
            return image;
        };
    }
};

// Waits until every screenshot under way has ended and its result reached the main
// thread: the continuation is posted before the worker's task returns.
void finishScreenshots()
{
    waitForWorkers();
    QCoreApplication::processEvents();
}

// How often the cache announced a change.
struct ChangeCount {
    int value = 0;
    explicit ChangeCount(SourceThumbnailCache& cache)
    {
        QObject::connect(&cache, &SourceThumbnailCache::willChange, [this] { ++value; });
    }
    int count() const { return value; }
};

}   // namespace

// Pictures of the desktop's sources through the recording grabbers, aspect-fit inside the
// source's size capped at 640 x 360 (each limit on its own).
TEST(SourceThumbnailCache, SnapshotsSourcesAtTheirCappedSize)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto small = windows.create({"Small", "ThumbApp", Qt::red, 100, 100, 300, 200});
    const auto wide = windows.create({"Wide", "WideApp", Qt::blue, 100, 400, 1000, 300});
    windows.publishClientList();
    g_thumbnailLog.clear();
    Log::setSink(captureThumbnailLog);

    struct Case { const char* name; CaptureSource source; std::optional<QSize> size; std::optional<QColor> centre; };
    const Case cases[] = {
        {"1920 x 1080 display", displaySource(1), QSize(640, 360), std::nullopt},
        {"300 x 200 window", windowSource(small), QSize(300, 200), QColor(Qt::red)},
        {"1000 x 300 window fits 640 x 300", windowSource(wide), QSize(640, 192), QColor(Qt::blue)},
        {"application on the first display", appSource("ThumbApp"), QSize(640, 360), std::nullopt},
        {"no such display", displaySource(7), std::nullopt, std::nullopt},
        {"closed window", windowSource(0x7fffff), std::nullopt, std::nullopt},
        {"application without identifier", appSource(""), std::nullopt, std::nullopt},
        {"unknown application", appSource("NoSuchApp"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = SourceThumbnailCache::snapshotOf(c.source);
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (!image)
            continue;
        EXPECT_EQ(image->size(), *c.size);
        if (c.centre) {
            EXPECT_TRUE(nearColor(pixelColor(*image, image->width() / 2, image->height() / 2), *c.centre, 16));
        }
    }
    const auto app = SourceThumbnailCache::snapshotOf(appSource("ThumbApp"));
    ASSERT_TRUE(app);
    // The application's window at (100, 100)-(400, 300) of 1920 x 1080, a third of the size.
    EXPECT_TRUE(nearColor(pixelColor(*app, 83, 66), Qt::red, 16));
    EXPECT_TRUE(nearColor(pixelColor(*app, 300, 300), Qt::black, 16));
    Log::setSink(nullptr);
    EXPECT_TRUE(g_thumbnailLog.empty());   // a source that is not found is not a failure
}

// A window whose own pixels are black although the screen shows it drawn (a client whose
// drawing the server did not keep) is pictured as the screen shows it; a window that is
// black on the screen too stays black.
TEST(SourceThumbnailCache, ABlackWindowIsPicturedAsTheScreenShowsIt)
{
    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto drawn = windows.create({"Clock", "ClockApp", Qt::black, 200, 150, 240, 180});
    const auto dark = windows.create({"Dark", "DarkApp", Qt::black, 600, 150, 240, 180});
    windows.paintOverOnScreenOnly(drawn, QColor(200, 40, 160));
    windows.publishClientList();

    const auto clock = SourceThumbnailCache::snapshotOf(windowSource(drawn));
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->size(), QSize(240, 180));
    EXPECT_TRUE(nearColor(pixelColor(*clock, 120, 90), QColor(200, 40, 160), 16));
    const auto black = SourceThumbnailCache::snapshotOf(windowSource(dark));
    ASSERT_TRUE(black);
    EXPECT_TRUE(nearColor(pixelColor(*black, 120, 90), Qt::black, 16));
}

// One screenshot per source between two clear() calls; failures are tried again.
TEST(SourceThumbnailCache, TakesEachSourceOnceAndAnnouncesEveryChange)
{
    ensureApplication();
    ScriptedSnapshots snapshots;
    SourceThumbnailCache cache(snapshots.snapshotter());
    ChangeCount changes(cache);
    const CaptureSource source = displaySource(1);
    const auto settle = finishScreenshots;

    cache.clear();
    EXPECT_EQ(changes.count(), 1);   // even when empty

    snapshots.open = false;
    cache.fetchIfNeeded(source);
    cache.fetchIfNeeded(source);
    EXPECT_FALSE(cache.image(source.id));
    snapshots.open = true;
    settle();
    EXPECT_EQ(snapshots.taken, 1);
    EXPECT_EQ(changes.count(), 2);
    ASSERT_TRUE(cache.image(source.id));
    EXPECT_EQ(cache.image(source.id)->size(), QSize(64, 36));

    cache.fetchIfNeeded(source);   // stored: nothing happens
    settle();
    EXPECT_EQ(snapshots.taken, 1);
    EXPECT_EQ(changes.count(), 2);

    const CaptureSource other = displaySource(2);
    snapshots.failuresLeft = 1;
    cache.fetchIfNeeded(other);
    settle();
    EXPECT_EQ(snapshots.taken, 2);
    EXPECT_FALSE(cache.image(other.id));
    EXPECT_EQ(changes.count(), 2);   // a failure changes nothing
    cache.fetchIfNeeded(other);
    settle();
    EXPECT_EQ(snapshots.taken, 3);
    EXPECT_TRUE(cache.image(other.id));
    EXPECT_EQ(changes.count(), 3);

    cache.clear();
    EXPECT_EQ(changes.count(), 4);
    EXPECT_FALSE(cache.image(source.id));
    cache.fetchIfNeeded(source);
    settle();
    EXPECT_EQ(snapshots.taken, 4);
    EXPECT_TRUE(cache.image(source.id));
}

// A screenshot that ends after clear() belongs to the old list and is dropped.
TEST(SourceThumbnailCache, DropsAScreenshotThatEndsAfterAClear)
{
    ensureApplication();
    ScriptedSnapshots snapshots;
    SourceThumbnailCache cache(snapshots.snapshotter());
    ChangeCount changes(cache);
    snapshots.open = false;
    cache.fetchIfNeeded(displaySource(1));
    cache.clear();
    snapshots.open = true;
    finishScreenshots();
    EXPECT_FALSE(cache.image("display-1"));
    EXPECT_EQ(changes.count(), 1);
    cache.fetchIfNeeded(displaySource(1));
    finishScreenshots();
    EXPECT_TRUE(cache.image("display-1"));
    EXPECT_EQ(snapshots.taken, 2);
}
