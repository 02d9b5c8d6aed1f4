#pragma once

#include "Support/AppClock.h"
#include "Live/ObsConfig.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class LiveCursorAutoSwitch;

// The one observable model of the live companion: what the OBS client learns, the
// settings of the next connection, and the cursor-driven scene switcher. Main thread
// only. Every property has its own change signal, emitted only when an assignment
// changes the value; audioLevels is the exception and is announced on every assignment.
class LiveState : public QObject {
    Q_OBJECT
public:
    using Date = AppClock::Date;

    struct ConnectionState {
        struct Failed {
            std::string reason;   // the peer's close reason, else the socket's error text
            bool refused = false; // nothing listens at the address: OBS or its server is off
            bool operator==(const Failed&) const = default;
        };
        struct Disconnected {
            bool operator==(const Disconnected&) const = default;
        };
        struct Connecting {   // the socket is being opened
            bool operator==(const Connecting&) const = default;
        };
        struct Identifying {  // the server greeted; signing in
            bool operator==(const Identifying&) const = default;
        };
        struct Loading {      // signed in; the first scene list is on its way
            bool operator==(const Loading&) const = default;
        };
        struct Connected {
            bool operator==(const Connected&) const = default;
        };
        std::variant<Failed, Disconnected, Connecting, Identifying, Loading, Connected> value = Disconnected{};

        template <class Case>
        bool is() const { return std::holds_alternative<Case>(value); }
        bool operator==(const ConnectionState&) const = default;
    };

    // A scene is its name.
    struct Scene {
        std::string name;
        bool operator==(const Scene&) const = default;
    };

    struct StreamingStatus {
        bool isStreaming = false;
        std::optional<Date> startedAt;   // absent when not streaming
        static StreamingStatus idle() { return {}; }
        bool operator==(const StreamingStatus&) const = default;
    };

    struct RecordingStatus {
        bool isRecording = false;
        bool isPaused = false;
        double durationMs = 0;
        bool operator==(const RecordingStatus&) const = default;
    };

    // One meter reading in OBS's linear scale, one value per channel.
    struct AudioLevelSnapshot {
        std::vector<double> magnitudes;
        std::vector<double> peaks;
        std::uint64_t updateCount = 0;
    };

    // Takes the switcher, then reads OBS's settings from `obsConfigFolder` once, now.
    explicit LiveState(std::unique_ptr<LiveCursorAutoSwitch> cursorTracker,
                       const std::filesystem::path& obsConfigFolder = ObsConfig::standardConfigFolder());
    // The desktop's switcher (the user's settings, the screens, the pointer and F12) and
    // OBS's settings from the standard folder.
    LiveState();
    ~LiveState() override;
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    const ConnectionState& connectionState() const { return connectionState_; }
    void setConnectionState(ConnectionState state);

    // The settings the next connect uses; changed in memory only.
    const ObsConfig& config() const { return config_; }
    void setConfig(ObsConfig config);
    // Whether OBS's settings came from one of its files when the state was made.
    bool configLoadedFromDisk() const { return configLoadedFromDisk_; }

    // In OBS's display order.
    const std::vector<Scene>& scenes() const { return scenes_; }
    void setScenes(std::vector<Scene> scenes);
    const std::optional<std::string>& currentScene() const { return currentScene_; }
    void setCurrentScene(std::optional<std::string> scene);
    const StreamingStatus& streamingStatus() const { return streamingStatus_; }
    void setStreamingStatus(StreamingStatus status);
    const RecordingStatus& recordingStatus() const { return recordingStatus_; }
    void setRecordingStatus(RecordingStatus status);
    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error);

    LiveCursorAutoSwitch& cursorTracker() const { return *cursorTracker_; }

    // JPEG bytes per scene name.
    const std::map<std::string, std::vector<std::uint8_t>>& thumbnails() const { return thumbnails_; }
    void setThumbnails(std::map<std::string, std::vector<std::uint8_t>> thumbnails);
    bool isLoadingThumbnails() const { return isLoadingThumbnails_; }
    void setIsLoadingThumbnails(bool loading);
    const std::map<std::string, AudioLevelSnapshot>& audioLevels() const { return audioLevels_; }
    void setAudioLevels(std::map<std::string, AudioLevelSnapshot> levels);   // always announced
    const std::map<std::string, bool>& muteStates() const { return muteStates_; }
    void setMuteStates(std::map<std::string, bool> states);
    // Names of OBS's audio inputs, in OBS's order.
    const std::vector<std::string>& audioInputs() const { return audioInputs_; }
    void setAudioInputs(std::vector<std::string> inputs);

    // "Connected", "Connecting…", "Disconnected — <reason>" and so on.
    std::string statusLabel() const;
    static std::string statusLabel(const ConnectionState& state);

    // The switcher's lock; setting it saves the switcher's settings.
    bool isLocked() const;
    void setIsLocked(bool locked);

signals:
    void connectionStateChanged();
    void configChanged();
    void scenesChanged();
    void currentSceneChanged();
    void streamingStatusChanged();
    void recordingStatusChanged();
    void lastErrorChanged();
    void thumbnailsChanged();
    void isLoadingThumbnailsChanged();
    void audioLevelsChanged();
    void muteStatesChanged();
    void audioInputsChanged();
    void isLockedChanged();   // forwarded from the switcher

private:
    ConnectionState connectionState_;
    ObsConfig config_;
    bool configLoadedFromDisk_ = false;
    std::vector<Scene> scenes_;
    std::optional<std::string> currentScene_;
    StreamingStatus streamingStatus_;
    RecordingStatus recordingStatus_;
    std::optional<std::string> lastError_;
    std::unique_ptr<LiveCursorAutoSwitch> cursorTracker_;
    std::map<std::string, std::vector<std::uint8_t>> thumbnails_;
    bool isLoadingThumbnails_ = false;
    std::map<std::string, AudioLevelSnapshot> audioLevels_;
    std::map<std::string, bool> muteStates_;
    std::vector<std::string> audioInputs_;
};
