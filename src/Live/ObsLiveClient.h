#pragma once

#include "Support/AppClock.h"

#include <QObject>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

class LiveState;
class WebSocketClient;

// The remote control of a running OBS Studio over obs-websocket 5 (RPC version 1). It keeps
// at most one connection and writes everything it learns into the LiveState it was made
// with; no call returns a result. Every call returns at once, on the main thread.
//
// Connection: connect() moves the state through connecting, identifying (the server's
// Hello) and loading (Identified) to connected (the first scene list). A failure ends in
// failed(reason), the reason being the close reason the server sent (such as
// "Authentication failed.") or else the socket's error text, also kept as lastError. Only
// the loss of a connection that had reached connected is retried, once, after the
// reconnect delay, and a client retries at most five times in its life.
//
// Commands are sent whatever the state is (without a connection they go nowhere); the
// state changes only when OBS answers with an event.
class ObsLiveClient : public QObject {
    Q_OBJECT
public:
    static constexpr int maxReconnectAttempts = 5;
    static constexpr std::chrono::milliseconds defaultReconnectDelay{5000};

    explicit ObsLiveClient(LiveState& state, AppClock& clock = AppClock::system(),
                           std::chrono::milliseconds reconnectDelay = defaultReconnectDelay);
    ~ObsLiveClient() override;

    LiveState& state() const { return state_; }

    // Closes any connection (no reconnect), then connects to ws://host:port of the
    // state's config as it is now.
    void connect();
    // Closes the connection (close code 1001; the socket lives on until OBS has answered
    // the close frame, a second at most) and cancels a pending reconnect; the state
    // becomes disconnected at once. Callers pass false; the client passes true after losing an
    // established connection.
    void disconnect(bool shouldReconnect);

    void setCurrentScene(const std::string& sceneName);
    void toggleMute(const std::string& inputName);
    void startStream();
    void stopStream();
    void startRecord();
    void stopRecord();
    // While connected: asks for the scene's screenshot (JPEG, 320 pixels wide).
    void refreshThumbnail(const std::string& sceneName);
    // While connected: asks for the input list, the record status and every scene's
    // screenshot.
    void refreshAllThumbnails();

private:
    void openSocket(WebSocketClient* socket);
    void releaseSocket(bool closeGoingAway);
    void transportFailed(const std::string& reason, bool refused = false);
    void socketDropped();
    void handleIncoming(const std::string& text);
    void handleHello(const nlohmann::json& hello);
    void handleIdentified();
    void send(const nlohmann::json& message);
    void sendRequest(const std::string& type, const nlohmann::json& data, const std::string& requestId);
    void sendRequest(const std::string& type, const nlohmann::json& data);
    void handleResponse(const nlohmann::json& response);
    void handleEvent(const nlohmann::json& event);
    void applySceneList(const nlohmann::json& data);
    void applyStreamStatus(const nlohmann::json& data);
    void applyRecordStatus(const nlohmann::json& data);
    void applyInputList(const nlohmann::json& data);
    void applyScreenshot(const std::string& requestId, const nlohmann::json& data);
    void applyInputMute(const std::string& requestId, const nlohmann::json& data);
    void applyAudioLevels(const nlohmann::json& data);
    void forgetPending(const std::string& requestId);

    LiveState& state_;
    AppClock& clock_;
    const std::chrono::milliseconds reconnectDelay_;
    WebSocketClient* socket_ = nullptr;   // the current connection's; a child of this client
    std::map<std::string, std::string> pendingScreenshotScenes_;   // request id -> scene
    std::map<std::string, std::string> pendingMuteInputs_;         // request id -> input
    std::optional<std::chrono::steady_clock::time_point> lastAudioLevelApply_;
    int reconnectAttempt_ = 0;
    std::unique_ptr<AppClock::Scheduled> reconnect_;
};
