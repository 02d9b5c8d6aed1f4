// agent_settings_probe <settings file> <key>: loads the provider settings, types the key
// for the first provider, saves, switches to "openai" and back, one line per step on
// stdout. The key itself is never printed: only whether the settings still hold it.
#include "Agent/LLMSettings.h"
#include "Platform/Settings/UserSettings.h"

#include <cstdio>
#include <string>

namespace {

void report(const char* step, const LLMSettings& settings, const std::string& key)
{
    const std::string held = settings.apiKey().empty() ? "none" : settings.apiKey() == key ? "typed" : "other";
    std::printf("%s: %s key %s, keyring %s\n", step, std::string(rawValue(settings.provider())).c_str(), held.c_str(),
                settings.keyringUnavailableReason().value_or("reachable").c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    UserSettings defaults(QString::fromLocal8Bit(argv[1]));
    const std::string key = argv[2];
    LLMSettings settings(defaults, KeyringStore());
    report("load", settings, key);
    settings.setApiKey(key);
    settings.save();
    report("save", settings, key);
    settings.selectProvider(LLMProvider::openai);
    report("other provider", settings, key);
    settings.selectProvider(LLMProvider::anthropic);
    report("back", settings, key);
    return 0;
}
