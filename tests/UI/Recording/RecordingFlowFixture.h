#pragma once

#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"
#include "Capture/SourceThumbnailCache.h"
#include "UI/Shell/ShellFixtures.h"
#include "TestSupport/TestWindows.h"
#include "UI/RecordingAnnouncer.h"
#include "UI/Recording/SourcePickerView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPromise>
#include <QRegularExpression>

#include <deque>
#include <memory>

inline CaptureSource source(const std::string& id, CaptureSource::Kind kind, const std::string& title,
                            const std::string& subtitle = "")
{
    CaptureSource made;
    made.id = id;
    made.kind = kind;
    made.title = title;
    made.subtitle = subtitle;
    made.pixelSize = {320, 180};
    if (kind == CaptureSource::Kind::display)
        made.displayID = 1;
    return made;
}

inline CaptureSource displayOne() { return source("display-1", CaptureSource::Kind::display, "Display 1", "320 \u00d7 180"); }

// Discoveries that end when the test says: each call is kept in order until finished.
struct ScriptedDiscovery {
    using Found = SourcePickerView::DiscoveryResult;
    std::deque<std::shared_ptr<QPromise<Found>>> running;
    int calls = 0;

    SourcePickerView::Discovery discovery()
    {
        return [this] {
            ++calls;
            auto promise = std::make_shared<QPromise<Found>>();
            promise->start();
            running.push_back(promise);
            return promise->future();
        };
    }
    // Ends the discovery started `index`-th among those still running.
    void finish(std::size_t index, Found found)
    {
        std::shared_ptr<QPromise<Found>> promise = running.at(index);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
        promise->addResult(std::move(found));
        promise->finish();
    }
    void finish(std::vector<CaptureSource> sources) { finish(0, Found(std::move(sources))); }
};

// Thumbnails the test hands out: every asked-for source is remembered, and its picture
// is given (or refused) when the test says.
struct ScriptedSnapshots {
    std::mutex mutex;   // guards the two below; the cache asks on its workers
    std::vector<std::string> asked;
    std::map<std::string, QColor> colors;   // a source without a colour gets no picture

    SourceThumbnailCache::Snapshotter snapshotter()
    {
        return [this](const CaptureSource& source) -> std::optional<QImage> {
            std::lock_guard lock(mutex);
            asked.push_back(source.id);
            const auto found = colors.find(source.id);
            if (found == colors.end())
                return std::nullopt;
            QImage image(160, 90, QImage::Format_RGB32);
            image.fill(found->second);
            return image;
        };
    }
    std::vector<std::string> askedSoFar()
    {
        std::lock_guard lock(mutex);
        return asked;
    }
    int askedFor(const std::string& id)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(asked.begin(), asked.end(), id));
    }
};

// A root state that can record (screen recording granted, fake capture streams), with
// the countdown on the fixture's hand-moved timers.
struct RecordingFlowFixture : ShellFixture {
    RecordingFlowFixture()
    {
        environmentValue.makeCaptureEngine = [this] {
            return std::make_unique<CaptureEngine>(fakeTracking(tracks), fakeStreams(plan));
        };
        // The root state's wall clock (recording start times) is the test's to move.
        environmentValue.clock.wall = [this] { return wallNow; };
        environmentValue.playRecordStop = [this] { ++stopCues; };
        // Also what the main window's start-up check finds.
        environmentValue.refreshPermissions = [] { return QtFuture::makeReadyFuture(granted()); };
        environmentValue.discoverSources = [] { return SourcePickerView::DiscoveryResult({displayOne()}); };
    }

    static PermissionsState granted()
    {
        PermissionsState permissions;
        permissions.screenRecording = PermissionsState::Status::granted;
        return permissions;
    }

    std::unique_ptr<AppState> makeState()
    {
        auto state = std::make_unique<AppState>(environmentValue);
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        state->setPermissions(granted());
        state->setIncludesMicrophone(false);
        state->setIncludesSystemAudio(false);
        return state;
    }

    // Texts that look like catalogue keys ("source.title"): a lookup that found nothing.
    static bool looksLikeKey(const QString& text)
    {
        static const QRegularExpression key(QStringLiteral("^[a-z]+(\\.[A-Za-z0-9]+)+$"));
        return key.match(text).hasMatch();
    }

    // Every visible text and accessible name under `root` that is a bare key.
    static QStringList bareKeys(const QWidget& root)
    {
        QStringList found;
        QList<const QWidget*> widgets{&root};
        for (const QWidget* child : root.findChildren<const QWidget*>())
            widgets << child;
        for (const QWidget* widget : widgets) {
            QStringList texts{widget->accessibleName(), widget->accessibleDescription()};
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                texts << label->text();
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                texts << button->text();
            for (const QString& text : texts) {
                if (looksLikeKey(text))
                    found << widget->objectName() + ": " + text;
            }
        }
        return found;
    }

    // Runs the countdown to its end and waits until the capture runs.
    bool countDownToRecording(AppState& state)
    {
        for (int second = 0; second < 3; ++second)
            timers.advance(std::chrono::seconds(1));
        return waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); });
    }

    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    FakeStreamPlan plan;
    Date wallNow = bundleClock.wall();
    int stopCues = 0;
};
