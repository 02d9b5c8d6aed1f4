/*
 * Finds the connection settings OBS has stored, trying the plugin's JSON file first and the
 * section in the global ini file second. A file that cannot be read or lacks the expected
 * structure yields none, while a single missing or mistyped field only keeps its ObsConfig
 * default. Nothing is written back.
 */
#include "Live/ObsConfig.h"

#include "Support/RegularFile.h"

#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <charconv>
#include <map>
#include <sstream>

namespace {

// A settings file holds a few lines; anything larger is not one.
constexpr std::uintmax_t kMaxSettingsFileBytes = std::uintmax_t{1} << 20;

// Regular files only: a FIFO at the path would otherwise block until a writer came.
std::optional<std::string> fileContents(const std::filesystem::path& path)
{
    Result<std::string, RegularFileError> contents = readRegularFile(path, kMaxSettingsFileBytes);
    // The reason for a failed read is dropped: callers treat a missing, oversized or irregular
    // file alike, as no settings.
    if (!contents)
        return std::nullopt;
    return std::move(*contents);
}

std::optional<ObsConfig> readPluginConfig(const std::filesystem::path& path)
{
    const std::optional<std::string> contents = fileContents(path);
    if (!contents)
        return std::nullopt;
    // The final false turns parse exceptions off; malformed text gives a discarded value, which
    // fails the is_object test below.
    const nlohmann::json json = nlohmann::json::parse(*contents, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    ObsConfig config;
    const auto port = json.find("server_port");
    // A port written as the string "4455" or as 4455.0 is not an integer in JSON terms and leaves
    // the default.
    if (port != json.end() && port->is_number_integer())
        config.port = port->get<std::int64_t>();
    const auto password = json.find("server_password");
    if (password != json.end() && password->is_string())
        config.password = password->get<std::string>();
    const auto authRequired = json.find("auth_required");
    if (authRequired != json.end() && authRequired->is_boolean())
        config.authRequired = authRequired->get<bool>();
    return config;
}

// OBS writes its ini files as plain "key=value" lines under "[Section]" headers, with
// no quoting or escapes, so values (a password may hold ',', '"' or ';') are taken
// verbatim to the end of the line. QSettings would read commas as lists.
std::optional<std::map<std::string, std::string>> iniSection(const std::string& contents, const std::string& wanted)
{
    // Stays none until the wanted header appears, so the caller can tell an absent section from an
    // empty one.
    std::optional<std::map<std::string, std::string>> section;
    bool inWanted = false;
    std::istringstream lines(contents);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // A UTF-8 byte order mark would hide a '[' at the start of the first line, and that header
        // would be missed.
        if (first && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        first = false;
        // getline strips only the newline; in a file with CRLF endings the '\r' would otherwise
        // become part of the password.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            // For "[OBSWebSocket]" the bracket closes at index 13, so the 12 characters from index
            // 1 are compared. A header without ']' ends the wanted section.
            inWanted = close != std::string::npos && line.substr(1, close - 1) == wanted;
            // A repeated header continues the same map, where a later duplicate key replaces the
            // earlier value.
            if (inWanted && !section)
                section.emplace();
            continue;
        }
        // Splits at the first '=', so "ServerPassword=a=b" gives the value "a=b". Spaces around
        // the key are not trimmed.
        const std::size_t equals = line.find('=');
        if (!inWanted || equals == std::string::npos)
            continue;
        (*section)[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return section;
}

std::optional<ObsConfig> readGlobalIni(const std::filesystem::path& path)
{
    const std::optional<std::string> contents = fileContents(path);
    if (!contents)
        return std::nullopt;
    const auto section = iniSection(*contents, "OBSWebSocket");
    if (!section)
        return std::nullopt;
    ObsConfig config;
    if (const auto port = section->find("ServerPort"); port != section->end()) {
        const std::string& text = port->second;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number: "4455x" stops early, and " 4455" fails because
        // from_chars skips no blanks. Either way the default port stays.
        if (error == std::errc() && end == text.data() + text.size())
            config.port = value;
    }
    if (const auto password = section->find("ServerPassword"); password != section->end())
        config.password = password->second;
    if (const auto authRequired = section->find("AuthRequired"); authRequired != section->end()) {
        // Matched exactly, so "False" or any other text leaves the default.
        if (authRequired->second == "false" || authRequired->second == "0")
            config.authRequired = false;
    }
    return config;
}

}   // namespace

std::filesystem::path ObsConfig::standardConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
}

std::filesystem::path ObsConfig::pluginConfigPath(const std::filesystem::path& configFolder)
{
    return configFolder / "obs-studio" / "plugin_config" / "obs-websocket" / "config.json";
}

std::filesystem::path ObsConfig::globalIniPath(const std::filesystem::path& configFolder)
{
    return configFolder / "obs-studio" / "global.ini";
}

std::optional<ObsConfig> ObsConfig::load(const std::filesystem::path& configFolder)
{
    // The first usable file wins outright and the two are not merged: a plugin file holding just
    // {} gives the defaults, and the ini file is not read.
    if (auto config = readPluginConfig(pluginConfigPath(configFolder)))
        return config;
    return readGlobalIni(globalIniPath(configFolder));
}
