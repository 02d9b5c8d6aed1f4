#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Where the OBS WebSocket server is and how to sign in to it. The password is a secret:
// never log it or hand it to the local API.
struct ObsConfig {
    std::string host = "localhost";
    std::int64_t port = 4455;   // not range-checked here
    std::string password;       // empty when none is known
    bool authRequired = true;

    bool operator==(const ObsConfig&) const = default;

    // The folder OBS Studio keeps its own folder in: $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path standardConfigFolder();
    // "obs-studio/plugin_config/obs-websocket/config.json" below `configFolder`.
    static std::filesystem::path pluginConfigPath(const std::filesystem::path& configFolder);
    // "obs-studio/global.ini" below `configFolder`.
    static std::filesystem::path globalIniPath(const std::filesystem::path& configFolder);

    // The WebSocket plugin's config.json when it is a readable JSON object; else the
    // [OBSWebSocket] section of OBS's global.ini, where OBS 29 keeps these settings; else
    // none. Reads only; reports nothing.
    static std::optional<ObsConfig> load(const std::filesystem::path& configFolder = standardConfigFolder());
};
