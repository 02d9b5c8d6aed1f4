#pragma once

#include "TestSupport/TempDir.h"

#include <QObject>
#include <QProcess>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A real OBS Studio in a home folder of its own: its WebSocket server on a free port with a
// password, the scene collection "Velnor Test" (scenes Intro, Screen, Outro in that display
// order, the audio input "Mic" on the default PulseAudio source) and recordings into its own
// folder. Runs on $DISPLAY; every network request it makes goes to a closed loopback port.
class ObsStudio {
public:
    static constexpr const char* password = "velnor-obs-secret";

    ObsStudio();
    ~ObsStudio();   // stop()

    // Starts OBS and returns once its WebSocket server has greeted a probe connection.
    bool start();
    // SIGTERM by its PID, then waits for the process to end.
    void stop();
    // SIGKILL by its PID, then waits for the process to end.
    void kill();

    int port() const { return port_; }
    // Where OBS keeps its folder (its XDG config home).
    std::filesystem::path configFolder() const { return home_.path() / ".config"; }
    std::filesystem::path recordingFolder() const { return home_.path() / "recordings"; }
    std::string log() const;
    // The close code OBS logged for the WebSocket client on this local port, once it has.
    std::optional<int> loggedCloseCode(int clientPort) const;

private:
    void writeSettings();
    bool waitForHello();
    void endProcess(int signal);

    TempDir home_;
    int port_ = 0;
    QProcess process_;
};

// A second client that signs in to OBS and keeps every event of the output group, so a
// test can see what OBS sent besides what the client under test makes of it.
class ObsEventLog : public QObject {
    Q_OBJECT
public:
    explicit ObsEventLog(int port);
    bool waitUntilIdentified();
    // The event data of every event of that type so far.
    std::vector<nlohmann::json> events(const std::string& type) const;
    // Sends one request; its reply's data is then kept until the next request.
    void request(const std::string& type);
    bool awaiting() const { return awaiting_; }
    std::optional<nlohmann::json> response(const std::string& type) const;

private:
    QWebSocket socket_;
    bool identified_ = false;
    bool awaiting_ = false;
    std::vector<nlohmann::json> events_;
    std::map<std::string, nlohmann::json> responses_;
};
