/*
 * Prepares a private home folder for OBS, runs the program in it, and talks to its WebSocket
 * server. The constructor picks the port and writes the settings, start() launches the process and
 * polls that port until the server's Hello arrives, and stopping goes by signal with SIGKILL as
 * the last resort. The event log is a separate client driven by incoming messages: it answers the
 * Hello, then files events and replies as they come. Both depend on a running Qt event loop, so
 * their waits must let it turn.
 */
#include "TestSupport/ObsStudio.h"

#include "Live/ObsProtocol.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/TempDir.h"

#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

// Port 0 lets the system choose a free port; the listener closes on return, which leaves the port
// for OBS to bind.
int freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// An empty scene in the form OBS stores in its scene collection file, where scenes are listed
// among the sources.
json sceneSource(const std::string& name)
{
    return {{"id", "scene"}, {"versioned_id", "scene"}, {"name", name},
            {"settings", {{"items", json::array()}, {"id_counter", 0}, {"custom_size", false}}}};
}

}   // namespace

// The port must be known first, as it goes into the settings. They are written only here, so a
// start() after stop() or kill() finds the folder as the previous run left it, on the same port.
ObsStudio::ObsStudio() : port_(freeLoopbackPort()) { writeSettings(); }

ObsStudio::~ObsStudio() { stop(); }

void ObsStudio::writeSettings()
{
    const std::filesystem::path obs = configFolder() / "obs-studio";
    std::ostringstream global;
    global << "[General]\nFirstRun=true\nEnableAutoUpdates=false\nConfirmOnExit=false\n"
           << "[BasicWindow]\nSysTrayEnabled=false\n"
           << "[Basic]\nProfile=VelnorTest\nProfileDir=VelnorTest\nSceneCollection=Velnor Test\n"
           << "SceneCollectionFile=velnor_test\n"
           << "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=" << port_
           << "\nAlertsEnabled=false\nAuthRequired=true\nServerPassword=" << password << "\n";
    writeTextFile(obs / "global.ini", global.str());
    std::filesystem::create_directories(recordingFolder());
    writeTextFile(obs / "basic" / "profiles" / "VelnorTest" / "basic.ini",
              "[General]\nName=VelnorTest\n[Video]\nBaseCX=640\nBaseCY=360\nOutputCX=640\nOutputCY=360\nFPSCommon=30\n"
              "[Output]\nMode=Simple\n[SimpleOutput]\nFilePath="
                  + recordingFolder().string() + "\nRecFormat=mkv\n");
    const json collection = {
        {"name", "Velnor Test"},
        {"current_scene", "Intro"},
        {"current_program_scene", "Intro"},
        {"scene_order", {{{"name", "Intro"}}, {{"name", "Screen"}}, {{"name", "Outro"}}}},
        {"sources", {sceneSource("Intro"), sceneSource("Screen"), sceneSource("Outro")}},
        {"AuxAudioDevice1",
         {{"id", "pulse_input_capture"}, {"versioned_id", "pulse_input_capture"}, {"name", "Mic"},
          {"settings", {{"device_id", "default"}}}}},
        {"current_transition", "Cut"},
        {"transition_duration", 300},
        {"transitions", json::array()},
        {"groups", json::array()},
        {"quick_transitions", json::array()},
        {"modules", json::object()},
    };
    writeTextFile(obs / "basic" / "scenes" / "velnor_test.json", collection.dump(2));
}

bool ObsStudio::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(home_.path().string());
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(configFolder().string()));
    environment.remove("QT_QPA_PLATFORM");   // the tests' offscreen setting is not for OBS
    // OBS looks for service updates on the internet: keep it on loopback, where nothing listens.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        environment.insert(proxy, "http://127.0.0.1:9");
    // An inherited exemption list would let some hosts bypass the proxy set above.
    environment.remove("no_proxy");
    environment.remove("NO_PROXY");
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(home);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier runs when OBS is started again in the same home, so
    // log() covers them all.
    process_.setStandardOutputFile(home + "/obs-output.txt", QIODevice::Append);
    // --multi lets OBS start without asking when another instance is already running.
    process_.start("obs", {"--multi", "--disable-missing-files-check"});
    if (!process_.waitForStarted(30000))
        return false;
    return waitForHello();
}

bool ObsStudio::waitForHello()
{
    // Polls the port with a connection until OBS's server answers it with its Hello.
    bool greeted = false;
    QWebSocket probe;
    QObject::connect(&probe, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const json message = json::parse(text.toStdString(), nullptr, false);
        // Opcode 0 is the protocol's Hello, which the server sends unasked as soon as a client
        // connects.
        greeted = message.is_object() && message.value("op", -1) == 0;
    });
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(port_));
    QTimer retry;
    retry.setSingleShot(true);
    retry.setInterval(100);
    QObject::connect(&retry, &QTimer::timeout, [&] { probe.open(url); });
    // An attempt that ends without a Hello arms one more try 100 ms later, so attempts follow one
    // another and never overlap.
    QObject::connect(&probe, &QWebSocket::disconnected, [&] {
        if (!greeted)
            retry.start();
    });
    probe.open(url);
    const bool ready =
        waitUntil([&] { return greeted || process_.state() == QProcess::NotRunning; }, std::chrono::seconds{120});
    retry.stop();
    // Comes before abort(), whose disconnected signal would otherwise start the retry timer again
    // when no Hello had come.
    QObject::disconnect(&probe, nullptr, nullptr, nullptr);
    probe.abort();
    return ready && greeted;
}

void ObsStudio::endProcess(int signal)
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    // A process that ignores the signal for a minute is killed outright, so one that hangs on
    // SIGTERM does not outlive the test.
    if (!waitUntil([this] { return process_.state() == QProcess::NotRunning; }, std::chrono::seconds{60})) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(30000);
    }
}

void ObsStudio::stop() { endProcess(SIGTERM); }

void ObsStudio::kill() { endProcess(SIGKILL); }

std::string ObsStudio::log() const
{
    std::ifstream file(home_.path() / "obs-output.txt");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<int> ObsStudio::loggedCloseCode(int clientPort) const
{
    // "WebSocket client `[::ffff:127.0.0.1]:40312` has disconnected with code `1001` and reason: …"
    const std::string text = log();
    // The port with its leading colon and closing backtick singles out the client, so 4031 does
    // not match 40312. What follows the marker is the code, and atoi() stops at the backtick after
    // it.
    const std::string marker = ":" + std::to_string(clientPort) + "` has disconnected with code `";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    return std::atoi(text.c_str() + at + marker.size());
}

ObsEventLog::ObsEventLog(int port)
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const json message = json::parse(text.toStdString(), nullptr, false);
        if (!message.is_object())
            return;
        const int op = message.value("op", -1);
        const json& data = message["d"];
        if (op == 0) {
            // 64 is 1 << 6, the protocol's bit for output events; other event groups are not sent
            // to this client.
            json identify = {{"rpcVersion", 1}, {"eventSubscriptions", 64}};
            // The Hello carries a salt and a challenge only when the server wants a password; the
            // answer is computed from both and the password.
            if (data.contains("authentication"))
                identify["authentication"] = obsAuthentication(ObsStudio::password, data["authentication"]["salt"].get<std::string>(),
                                                               data["authentication"]["challenge"].get<std::string>());
            socket_.sendTextMessage(QString::fromStdString(json{{"op", 1}, {"d", identify}}.dump()));
        } else if (op == 2) {
            identified_ = true;
        } else if (op == 5) {
            events_.push_back(data);
        } else if (op == 7) {
            awaiting_ = false;
            // Replies are filed by request type, not by id. One without data is stored as an empty
            // object, so response() still shows that it came.
            responses_[data.value("requestType", "")] = data.value("responseData", json::object());
        }
    });
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
}

void ObsEventLog::request(const std::string& type)
{
    // Dropping the previous reply of this type keeps response() from returning it while the new
    // one is on its way.
    responses_.erase(type);
    awaiting_ = true;
    const json message = {{"op", 6}, {"d", {{"requestType", type}, {"requestId", "log-" + type}}}};
    socket_.sendTextMessage(QString::fromStdString(message.dump()));
}

std::optional<json> ObsEventLog::response(const std::string& type) const
{
    const auto found = responses_.find(type);
    if (found == responses_.end())
        return std::nullopt;
    return found->second;
}

bool ObsEventLog::waitUntilIdentified()
{
    return waitUntil([this] { return identified_; });
}

std::vector<json> ObsEventLog::events(const std::string& type) const
{
    std::vector<json> found;
    for (const json& event : events_)
        if (event.value("eventType", "") == type)
            found.push_back(event.value("eventData", json::object()));
    return found;
}
