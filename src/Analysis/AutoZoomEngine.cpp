/*
 * Turns the clicks of a recording into zoom keyframes. generate gathers a clip's files and
 * settings into AutoZoomSources and hands them to a worker, where generateNow loads the event and
 * cursor tracks and smooths the cursor. generateKeyframes then filters the clicks, groups them
 * into clusters, cuts these to the budget and writes up to four keyframes per cluster: full frame,
 * window, window, full frame. Clicks must arrive in time order, since clustering compares each one
 * only with the latest cluster.
 */
#include "Analysis/AutoZoomEngine.h"

#include "Document/Recording/EventTrack.h"
#include "Document/Clip.h"
#include "Document/ClipMediaPaths.h"
#include "Tracks/CursorSmoothing.h"
#include "Tracks/RecordingTrackBound.h"

#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

std::string AutoZoomError::message() const
{
    switch (code) {
    case Code::eventsUnreadable:
        return "Could not read the recording's clicks: " + detail;
    case Code::invalidZoomLevel:
        return "The zoom level must be a number above 0.";
    case Code::pictureUnreadable:
        return "Could not analyse the recording's picture: " + detail;
    }
    return {};
}

namespace {

struct Click {
    double time;
    double x;
    double y;
};

// A run of clicks that shares one zoom. Its centre is the mean of its clicks, in the same units as
// the source size.
struct ClickCluster {
    ProjectTime start;
    ProjectTime end;
    double centerX = 0;
    double centerY = 0;
    int clickCount = 0;
};

constexpr double kClusterGap = 0.5;           // seconds from the cluster's latest click
constexpr double kClusterRadiusShare = 0.2;   // of the source's longer side, from the running mean
constexpr double kHoldAfterLastClick = 0.4;   // seconds
constexpr double kEaseInShare = 0.6;          // of zoomInDuration, before the first click

std::vector<Click> clicksOf(std::span<const InputEvent> events)
{
    std::vector<Click> clicks;
    for (const InputEvent& event : events) {
        std::visit(
            [&](const auto& e) {
                using Case = std::decay_t<decltype(e)>;
                // Only button presses count. The test is made at compile time, so event kinds
                // without a position need no x or y.
                if constexpr (std::is_same_v<Case, InputEvent::LeftMouseDown> ||
                              std::is_same_v<Case, InputEvent::RightMouseDown> ||
                              std::is_same_v<Case, InputEvent::OtherMouseDown>)
                    clicks.push_back(Click{e.time.seconds, e.x, e.y});
            },
            event.value);
    }
    return clicks;
}

// A click joins the latest cluster when it is near in both time and place, and otherwise starts a
// new one. Time is measured from the latest click, so clicks at 0, 0.4 and 0.8 s can form one
// cluster. Earlier clusters are never reopened, even if the pointer returns to their place.
std::vector<ClickCluster> clustersOf(const std::vector<Click>& clicks, double radius)
{
    std::vector<ClickCluster> clusters;
    // These describe the last cluster only and start afresh with each new one.
    double sumX = 0, sumY = 0, latest = 0;
    for (const Click& click : clicks) {
        if (!clusters.empty()) {
            ClickCluster& current = clusters.back();
            const double dx = click.x - current.centerX;
            const double dy = click.y - current.centerY;
            if (click.time - latest <= kClusterGap && std::sqrt(dx * dx + dy * dy) <= radius) {
                sumX += click.x;
                sumY += click.y;
                ++current.clickCount;
                current.end = ProjectTime{click.time};
                // The centre moves with each click: after x 100 and 200 it is 150, and the next
                // click's distance is taken from there.
                current.centerX = sumX / current.clickCount;
                current.centerY = sumY / current.clickCount;
                latest = click.time;
                continue;
            }
        }
        clusters.push_back(ClickCluster{{click.time}, {click.time}, click.x, click.y, 1});
        sumX = click.x;
        sumY = click.y;
        latest = click.time;
    }
    return clusters;
}

// Keeps the clusters with the most clicks (the earlier among equals) when there are more
// than the budget allows, in time order.
std::vector<ClickCluster> withinBudget(std::vector<ClickCluster> clusters, std::int64_t zoomsPerMinute, double duration)
{
    // Compared as a double: the product may be far outside any integer range, or NaN.
    const double budget = static_cast<double>(zoomsPerMinute) * duration / 60;
    // Fractions are dropped, but one zoom is always allowed: 10 a minute over 45 s is 7.5 and
    // allows 7, while a budget below 1 or NaN allows 1.
    const std::size_t allowed = !(budget >= 1)                                  ? 1
                                : budget >= static_cast<double>(clusters.size()) ? clusters.size()
                                                                                 : static_cast<std::size_t>(budget);
    if (clusters.size() <= allowed)
        return clusters;
    // Indices are sorted instead of clusters, so that time order can be restored after the cut.
    // Click counts 2, 3, 1, 2 with two allowed rank as 1, 0, 3, 2; the cut keeps 1 and 0, and the
    // second sort returns 0, 1.
    std::vector<std::size_t> order(clusters.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clusters[a].clickCount > clusters[b].clickCount; });
    order.resize(allowed);
    std::sort(order.begin(), order.end());
    std::vector<ClickCluster> kept;
    for (std::size_t index : order)
        kept.push_back(clusters[index]);
    return kept;
}

// The window's corner along one axis: inside the frame where the window fits. Written so
// that a NaN corner also ends at 0.
double clampCorner(double corner, double window, double size)
{
    if (!(corner >= 0))
        corner = 0;
    // Pulls a window that passes the far edge back to touch it: corner 1200 with window 960 in
    // 1920 becomes 960.
    if (corner + window > size)
        corner = size - window;
    return corner;
}

} // namespace

ZoomTrack AutoZoomEngine::generateKeyframes(std::span<const InputEvent> events, const CursorTrack& cursor,
                                            Size sourceSize, const AutoZoomConfig& config, ProjectTime duration)
{
    const double W = sourceSize.width;
    const double H = sourceSize.height;
    const double D = duration.seconds;
    ZoomTrack track;
    // These values are divisors or time limits below, so they are checked before the first
    // keyframe goes in.
    if (!isPositiveFinite(D) || !isPositiveFinite(W) || !isPositiveFinite(H) || !isPositiveFinite(config.zoomLevel))
        return track;

    const auto insert = [&](double time, const NormalizedRect& window) {
        insertFiniteZoomKeyframe(track, ProjectTime{time}, window, config.easing);
    };
    insert(0, NormalizedRect::unit);

    const std::vector<Click> clicks = clicksOf(events);
    if (clicks.empty()) {
        insert(D, NormalizedRect::unit);
        return track;
    }

    // The budget is applied before the spacing check in the loop, so a cluster skipped there has
    // still used up a place.
    const std::vector<ClickCluster> clusters = withinBudget(
        clustersOf(clicks, kClusterRadiusShare * std::max(W, H)), config.maxZoomsPerMinute, D);
    const double pull = config.compositionWeight();
    const double windowW = W / config.zoomLevel;
    const double windowH = H / config.zoomLevel;
    // Far enough in the past that the first cluster passes the spacing check at ordinary hold
    // settings.
    double lastZoomEnd = -1000;
    for (const ClickCluster& cluster : clusters) {
        const double start = cluster.start.seconds;
        const double end = cluster.end.seconds;
        // A cluster that starts too soon after the previous zoom has eased out is dropped whole,
        // not merged. If the last click was at 5 s and easing out takes 0.6 s, that zoom ends at 6
        // s; with a minimum of 1 s, a cluster at 6.8 s is skipped and one at 7.5 s gets its zoom.
        if (start - lastZoomEnd < config.minHoldDuration)
            continue;
        // The pointer's place halfway through the cluster is preferred; the mean of the clicks
        // serves when the cursor track gives no position.
        const std::optional<Point> cursorAt = CursorSmoothing::sample(cursor, ProjectTime{(start + end) / 2});
        const Point focus = cursorAt.value_or(Point{cluster.centerX, cluster.centerY});
        // Draws the focus towards the frame's centre by the share in pull: x 400 in a width of
        // 1920 with a pull of 0.25 becomes 300 + 240 = 540.
        const double fx = focus.x * (1 - pull) + (W / 2) * pull;
        const double fy = focus.y * (1 - pull) + (H / 2) * pull;
        const double cornerX = clampCorner(fx - windowW / 2, windowW, W);
        const double cornerY = clampCorner(fy - windowH / 2, windowH, H);
        // Pixels become fractions of the frame. At zoom 2 and width 1920, a focus at 540 gives a
        // corner of 60, so x is 0.03125 and the width 0.5.
        const NormalizedRect window{cornerX / W, cornerY / H, windowW / W, windowH / H};

        // std::max puts a NaN ease-in time at 0.
        insert(std::max(0.0, start - kEaseInShare * config.zoomInDuration), NormalizedRect::unit);
        // The zoom is complete at the first click, as the ease-in began before it. The same window
        // again after the last click holds the picture still in between.
        insert(start, window);
        insert(end + kHoldAfterLastClick, window);
        insert(end + kHoldAfterLastClick + config.zoomOutDuration, NormalizedRect::unit);
        lastZoomEnd = end + kHoldAfterLastClick + config.zoomOutDuration;
    }

    // Closes the track on the full frame only if its last keyframe is something else.
    if (track.isEmpty() || !(track.keyframes().back().value == NormalizedRect::unit))
        insert(D, NormalizedRect::unit);
    return track;
}

Result<ZoomTrack, AutoZoomError> AutoZoomEngine::generateNow(const AutoZoomSources& sources)
{
    // Comes before the zoom level check, so a clip with zooming turned off is no error even if its
    // level is unusable.
    if (!sources.config.isEnabled || !sources.eventsFile)
        return ZoomTrack{};
    // generateKeyframes would answer a bad level with an empty track, which looks the same as
    // having nothing to zoom, so it is reported here.
    if (!isPositiveFinite(sources.config.zoomLevel))
        return fail(AutoZoomError{AutoZoomError::Code::invalidZoomLevel, {}});
    // One bound serves both tracks, so clicks and cursor are read against the same limit.
    const TrackBound bound = recordingTrackBound(sources.videoFile, sources.duration);
    Result<EventTrack, TrackError> events = EventTrack::read(*sources.eventsFile, bound);
    if (!events)
        return fail(AutoZoomError{AutoZoomError::Code::eventsUnreadable, events.error().message()});
    const CursorTrack cursor = sources.cursorFile ? CursorTrack::load(*sources.cursorFile, bound) : CursorTrack{};
    return generateKeyframes(events->events, CursorSmoothing::smooth(cursor, sources.cursorSmoothing),
                             sources.sourceSize, sources.config, sources.duration);
}

AutoZoomSources AutoZoomSources::of(const Clip& clip, const std::filesystem::path& bundleFolder)
{
    // A path that could leave the bundle resolves to nothing and counts as a missing file:
    // an event track there is unreadable (an empty path never opens), a cursor track absent.
    const auto inBundle = [&](const std::optional<std::string>& relative) -> std::optional<std::filesystem::path> {
        if (!relative)
            return std::nullopt;
        return resolveBundleMediaPath(bundleFolder, *relative).value_or(std::filesystem::path{});
    };
    std::optional<std::filesystem::path> cursorFile = inBundle(clip.sourceCursorPath);
    // Unlike the event path, which stays set so that reading it fails visibly, an unresolved
    // cursor path is cleared and the zooms fall back to the clicks.
    if (cursorFile && cursorFile->empty())
        cursorFile.reset();
    std::optional<std::filesystem::path> videoFile =
        clip.isAudioOnly() ? std::nullopt : inBundle(std::optional(clip.sourceVideoPath));
    if (videoFile && videoFile->empty())
        videoFile.reset();
    return AutoZoomSources{inBundle(clip.sourceEventsPath), std::move(cursorFile), std::move(videoFile), clip.sourceSize,
                           clip.autoZoom, clip.cursor.smoothing, clip.sourceOut};
}

QFuture<Result<ZoomTrack, AutoZoomError>> AutoZoomEngine::generate(const Clip& clip,
                                                                   const std::filesystem::path& bundleFolder) const
{
    // The clip is read here, on the calling thread; the worker sees only the gathered sources.
    return generate(AutoZoomSources::of(clip, bundleFolder));
}

QFuture<Result<ZoomTrack, AutoZoomError>> AutoZoomEngine::generate(AutoZoomSources sources) const
{
    // The job owns its sources and calls a static method, so this engine may be gone before it
    // finishes.
    return QtConcurrent::run([sources = std::move(sources)] { return generateNow(sources); });
}
