/*
 * Stores the live companion's state and tells listeners when it changes; the setters do nothing
 * beyond that. Most of them go through assignAndAnnounce, which pairs each member with its own
 * signal, while audio levels are stored and signalled directly. The lock is not held here: it is
 * read from and written to the cursor tracker, whose signal is passed on.
 */
#include "Live/LiveState.h"

#include "Live/LiveCursorAutoSwitch.h"
#include "Support/ObservedValue.h"

LiveState::LiveState(std::unique_ptr<LiveCursorAutoSwitch> cursorTracker, const std::filesystem::path& obsConfigFolder)
    : cursorTracker_(std::move(cursorTracker))
{
    // Connects signal to signal, so listeners here hear of a lock change whether it came through
    // setIsLocked or from the lock key. The tracker must not be null.
    QObject::connect(cursorTracker_.get(), &LiveCursorAutoSwitch::isLockedChanged, this, &LiveState::isLockedChanged);
    const std::optional<ObsConfig> loaded = ObsConfig::load(obsConfigFolder);
    // Without readable settings the config holds the ObsConfig defaults. The flag records which
    // case applied, and setConfig leaves it alone.
    config_ = loaded.value_or(ObsConfig{});
    configLoadedFromDisk_ = loaded.has_value();
}

LiveState::LiveState() : LiveState(std::make_unique<LiveCursorAutoSwitch>()) {}

// Defined here because the header only forward-declares LiveCursorAutoSwitch, and destroying the
// unique_ptr needs the complete type.
LiveState::~LiveState() = default;

void LiveState::setConnectionState(ConnectionState state)
{
    assignAndAnnounce(*this, connectionState_, std::move(state), &LiveState::connectionStateChanged);
}

void LiveState::setConfig(ObsConfig config) { assignAndAnnounce(*this, config_, std::move(config), &LiveState::configChanged); }

void LiveState::setScenes(std::vector<Scene> scenes) { assignAndAnnounce(*this, scenes_, std::move(scenes), &LiveState::scenesChanged); }

void LiveState::setCurrentScene(std::optional<std::string> scene)
{
    assignAndAnnounce(*this, currentScene_, std::move(scene), &LiveState::currentSceneChanged);
}

void LiveState::setStreamingStatus(StreamingStatus status)
{
    assignAndAnnounce(*this, streamingStatus_, std::move(status), &LiveState::streamingStatusChanged);
}

void LiveState::setRecordingStatus(RecordingStatus status)
{
    assignAndAnnounce(*this, recordingStatus_, status, &LiveState::recordingStatusChanged);
}

void LiveState::setLastError(std::optional<std::string> error)
{
    assignAndAnnounce(*this, lastError_, std::move(error), &LiveState::lastErrorChanged);
}

void LiveState::setThumbnails(std::map<std::string, std::vector<std::uint8_t>> thumbnails)
{
    assignAndAnnounce(*this, thumbnails_, std::move(thumbnails), &LiveState::thumbnailsChanged);
}

void LiveState::setIsLoadingThumbnails(bool loading)
{
    assignAndAnnounce(*this, isLoadingThumbnails_, loading, &LiveState::isLoadingThumbnailsChanged);
}

void LiveState::setAudioLevels(std::map<std::string, AudioLevelSnapshot> levels)
{
    // AudioLevelSnapshot has no equality operator, so old and new levels are not compared and even
    // identical readings are announced.
    audioLevels_ = std::move(levels);
    emit audioLevelsChanged();
}

void LiveState::setMuteStates(std::map<std::string, bool> states)
{
    assignAndAnnounce(*this, muteStates_, std::move(states), &LiveState::muteStatesChanged);
}

void LiveState::setAudioInputs(std::vector<std::string> inputs)
{
    assignAndAnnounce(*this, audioInputs_, std::move(inputs), &LiveState::audioInputsChanged);
}

std::string LiveState::statusLabel() const { return statusLabel(connectionState_); }

// The visitor has one overload per connection state, so a state added to the variant without a
// label fails to compile. Failed with the reason "timeout" gives "Disconnected — timeout"; its
// refused flag does not affect the text.
std::string LiveState::statusLabel(const ConnectionState& state)
{
    struct Label {
        std::string operator()(const ConnectionState::Failed& failed) const { return "Disconnected \u2014 " + failed.reason; }
        std::string operator()(ConnectionState::Disconnected) const { return "Disconnected"; }
        std::string operator()(ConnectionState::Connecting) const { return "Connecting\u2026"; }
        std::string operator()(ConnectionState::Identifying) const { return "Authenticating\u2026"; }
        std::string operator()(ConnectionState::Loading) const { return "Loading scenes\u2026"; }
        std::string operator()(ConnectionState::Connected) const { return "Connected"; }
    };
    return std::visit(Label{}, state.value);
}

bool LiveState::isLocked() const { return cursorTracker_->isLocked(); }

// Emits nothing itself: a change comes back through the connection made in the constructor.
void LiveState::setIsLocked(bool locked) { cursorTracker_->setIsLocked(locked); }
