#include "Agent/LLMSettings.h"

#include "TestSupport/CoreApplication.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/PrivateSession.h"
#include "TestSupport/TempDir.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string accountOf(LLMProvider provider) { return KeyringStore::llmApiKeyAccount(rawValue(provider)); }

// A settings file of the test's own and the session's real keyring, with no key of any
// provider before and after the test.
class ProviderSettings : public testing::Test {
protected:
    void SetUp() override { removeAllKeys(); }
    void TearDown() override { removeAllKeys(); }

    void removeAllKeys() const
    {
        for (LLMProvider provider : allCases<LLMProvider>())
            ASSERT_TRUE(keyring.remove(accountOf(provider))) << "the test session's keyring must be reachable";
    }
    void storeKey(LLMProvider provider, const QByteArray& bytes) const
    {
        ASSERT_TRUE(keyring.set(accountOf(provider), bytes));
    }
    std::optional<QByteArray> keyOf(LLMProvider provider) const { return keyring.get(accountOf(provider)).value(); }
    void storeDefaults(const std::map<QString, QVariant>& values)
    {
        for (const auto& [key, value] : values)
            defaults.setValue(key, value);
    }
    std::string iniText() const { return readTextFile(settingsFile); }

    TempDir config;
    fs::path settingsFile = config.path() / "VelnorScreen.ini";
    UserSettings defaults{QString::fromStdString(settingsFile.string())};
    KeyringStore keyring;
};

struct Loaded {
    LLMProvider provider;
    std::string model;
    std::string endpoint;
    std::string apiKey;
    double temperature;
    std::int64_t maxTokens;
};

Loaded loaded(const LLMSettings& settings)
{
    return {settings.provider(), settings.model(), settings.endpoint(), settings.apiKey(), settings.temperature(),
            settings.maxTokens()};
}

void expectLoaded(const LLMSettings& settings, const Loaded& expected)
{
    const Loaded actual = loaded(settings);
    EXPECT_EQ(actual.provider, expected.provider);
    EXPECT_EQ(actual.model, expected.model);
    EXPECT_EQ(actual.endpoint, expected.endpoint);
    EXPECT_EQ(actual.apiKey, expected.apiKey);
    EXPECT_EQ(actual.temperature, expected.temperature);
    EXPECT_EQ(actual.maxTokens, expected.maxTokens);
}

const Loaded kAnthropicDefaults{LLMProvider::anthropic, "claude-sonnet-4-20250514", "https://api.anthropic.com", "", 0.7, 4096};

Loaded with(Loaded base, void (*change)(Loaded&))
{
    change(base);
    return base;
}

// Appends the name of each field whose change the settings announce.
void recordChanges(LLMSettings& settings, std::vector<std::string>& events)
{
    auto record = [&events](const char* name) { return [&events, name] { events.emplace_back(name); }; };
    QObject::connect(&settings, &LLMSettings::providerChanged, record("provider"));
    QObject::connect(&settings, &LLMSettings::modelChanged, record("model"));
    QObject::connect(&settings, &LLMSettings::endpointChanged, record("endpoint"));
    QObject::connect(&settings, &LLMSettings::apiKeyChanged, record("apiKey"));
    QObject::connect(&settings, &LLMSettings::temperatureChanged, record("temperature"));
    QObject::connect(&settings, &LLMSettings::maxTokensChanged, record("maxTokens"));
}

TEST_F(ProviderSettings, StoredValuesLoadWithTheirFallbacks)
{
    struct Case {
        const char* name;
        std::map<QString, QVariant> stored;
        std::map<LLMProvider, QByteArray> keys;
        Loaded expected;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, kAnthropicDefaults},
        {"ollama without model and endpoint",
         {{LLMSettings::providerKey, "ollama"}},
         {},
         {LLMProvider::ollama, "qwen3:8b", "http://localhost:11434", "", 0.7, 4096}},
        {"a provider name in another letter case", {{LLMSettings::providerKey, "Ollama"}}, {}, kAnthropicDefaults},
        {"an unknown provider", {{LLMSettings::providerKey, "mistral"}}, {}, kAnthropicDefaults},
        {"temperature 0.0", {{LLMSettings::temperatureKey, 0.0}}, {},
         with(kAnthropicDefaults, [](Loaded& l) { l.temperature = 0.0; })},
        {"temperature 1.5", {{LLMSettings::temperatureKey, 1.5}}, {},
         with(kAnthropicDefaults, [](Loaded& l) { l.temperature = 1.5; })},
        {"maxTokens 0", {{LLMSettings::maxTokensKey, 0}}, {}, kAnthropicDefaults},
        {"maxTokens 8192", {{LLMSettings::maxTokensKey, 8192}}, {},
         with(kAnthropicDefaults, [](Loaded& l) { l.maxTokens = 8192; })},
        {"temperature as text", {{LLMSettings::temperatureKey, "warm"}}, {}, kAnthropicDefaults},
        {"an empty model counts as stored", {{LLMSettings::modelKey, ""}}, {},
         with(kAnthropicDefaults, [](Loaded& l) { l.model = ""; })},
        {"model and endpoint of the user",
         {{LLMSettings::providerKey, "custom"},
          {LLMSettings::modelKey, "my-model"},
          {LLMSettings::endpointKey, "http://gpu-box:9000"}},
         {},
         {LLMProvider::custom, "my-model", "http://gpu-box:9000", "", 0.7, 4096}},
        {"the chosen provider's key",
         {{LLMSettings::providerKey, "lmStudio"}},
         {{LLMProvider::lmStudio, "lm-key"}, {LLMProvider::anthropic, "sk-ant-other"}},
         {LLMProvider::lmStudio, "qwen3-8b", "http://localhost:1234", "lm-key", 0.7, 4096}},
        {"a key in UTF-8", {}, {{LLMProvider::anthropic, "sk-ant-\xC3\xA9t\xC3\xA9"}},
         with(kAnthropicDefaults, [](Loaded& l) { l.apiKey = "sk-ant-\xC3\xA9t\xC3\xA9"; })},
        {"a key that is not UTF-8", {}, {{LLMProvider::anthropic, QByteArray("sk-ant-\xFF\xFE", 9)}}, kAnthropicDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        UserSettings caseDefaults(QString::fromStdString((folder.path() / "VelnorScreen.ini").string()));
        for (const auto& [key, value] : c.stored)
            caseDefaults.setValue(key, value);
        removeAllKeys();
        for (const auto& [provider, bytes] : c.keys)
            storeKey(provider, bytes);
        const LLMSettings settings(caseDefaults, keyring);
        expectLoaded(settings, c.expected);
        EXPECT_EQ(settings.keyringUnavailableReason(), std::nullopt);
    }
}

TEST_F(ProviderSettings, SelectingAProviderSetsItsDefaultsAndItsOwnKeyInOrderAndSavesEverything)
{
    storeKey(LLMProvider::lmStudio, "lm-studio-key");
    LLMSettings settings(defaults, keyring);
    settings.setTemperature(0.3);
    std::vector<std::string> events;
    recordChanges(settings, events);
    QObject::connect(&defaults, &UserSettings::valueChanged,
                     [&](const QString& key) { events.push_back("saved " + key.toStdString()); });

    settings.selectProvider(LLMProvider::lmStudio);

    expectLoaded(settings, {LLMProvider::lmStudio, "qwen3-8b", "http://localhost:1234", "lm-studio-key", 0.3, 4096});
    EXPECT_EQ(events, (std::vector<std::string>{"provider", "model", "endpoint", "apiKey",
                                                "saved velnor.screen.llm.provider", "saved velnor.screen.llm.model",
                                                "saved velnor.screen.llm.endpoint", "saved velnor.screen.llm.temperature",
                                                "saved velnor.screen.llm.maxTokens"}));
    EXPECT_EQ(defaults.stringValue(LLMSettings::providerKey), "lmStudio");
    EXPECT_EQ(defaults.stringValue(LLMSettings::modelKey), "qwen3-8b");
    EXPECT_EQ(defaults.stringValue(LLMSettings::endpointKey), "http://localhost:1234");
    EXPECT_EQ(defaults.doubleValue(LLMSettings::temperatureKey), 0.3);
    EXPECT_EQ(defaults.integerValue(LLMSettings::maxTokensKey), 4096);
    EXPECT_EQ(keyOf(LLMProvider::lmStudio), QByteArray("lm-studio-key"));
    EXPECT_EQ(iniText().find("lm-studio-key"), std::string::npos);
}

TEST_F(ProviderSettings, SelectingAProviderWithoutAKeyLeavesTheOtherKeysAlone)
{
    storeKey(LLMProvider::anthropic, "sk-ant-stored");
    LLMSettings settings(defaults, keyring);
    ASSERT_EQ(settings.apiKey(), "sk-ant-stored");
    settings.selectProvider(LLMProvider::openai);
    expectLoaded(settings, {LLMProvider::openai, "gpt-4o", "https://api.openai.com", "", 0.7, 4096});
    EXPECT_EQ(keyOf(LLMProvider::openai), std::nullopt);
    EXPECT_EQ(keyOf(LLMProvider::anthropic), QByteArray("sk-ant-stored"));

    settings.selectProvider(LLMProvider::anthropic);
    EXPECT_EQ(settings.apiKey(), "sk-ant-stored");
}

TEST_F(ProviderSettings, SelectingTheCurrentProviderAgainResetsModelAndEndpoint)
{
    LLMSettings settings(defaults, keyring);
    settings.setModel("claude-opus-4-20250514");
    settings.setEndpoint("https://proxy.example");
    settings.selectProvider(LLMProvider::anthropic);
    EXPECT_EQ(settings.model(), "claude-sonnet-4-20250514");
    EXPECT_EQ(settings.endpoint(), "https://api.anthropic.com");
}

TEST_F(ProviderSettings, AnEmptyKeyNeverDeletesTheStoredOne)
{
    storeKey(LLMProvider::anthropic, "sk-ant-keep");
    {
        LLMSettings settings(defaults, keyring);
        settings.setApiKey("");
        settings.save();
    }
    EXPECT_EQ(keyOf(LLMProvider::anthropic), QByteArray("sk-ant-keep"));
    EXPECT_EQ(LLMSettings(defaults, keyring).apiKey(), "sk-ant-keep");
}

TEST_F(ProviderSettings, SavedValuesComeBackInANewObjectAndTheKeyOnlyInTheKeyring)
{
    const std::string key = "sk-ant-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    {
        LLMSettings settings(defaults, keyring);
        settings.setModel("claude-haiku-4-20250514");
        settings.setTemperature(0.2);
        settings.setMaxTokens(1024);
        settings.setApiKey(key);
        settings.save();
        EXPECT_EQ(settings.keyringUnavailableReason(), std::nullopt);
    }
    expectLoaded(LLMSettings(defaults, keyring),
                 {LLMProvider::anthropic, "claude-haiku-4-20250514", "https://api.anthropic.com", key, 0.2, 1024});
    EXPECT_EQ(keyOf(LLMProvider::anthropic), QByteArray::fromStdString(key));
    const std::string ini = iniText();
    EXPECT_NE(ini.find("claude-haiku-4-20250514"), std::string::npos);
    EXPECT_EQ(ini.find(key), std::string::npos);
    EXPECT_EQ(ini.find("apiKey"), std::string::npos);
}

TEST_F(ProviderSettings, EachFieldAnnouncesItsOwnChange)
{
    LLMSettings settings(defaults, keyring);
    std::vector<std::string> events;
    recordChanges(settings, events);
    settings.setTemperature(0.9);
    settings.setMaxTokens(100);
    settings.setApiKey("k");
    settings.setEndpoint("http://localhost:1");
    settings.setModel("m");
    settings.setProvider(LLMProvider::custom);
    settings.setProvider(LLMProvider::custom);
    EXPECT_EQ(events, (std::vector<std::string>{"temperature", "maxTokens", "apiKey", "endpoint", "model", "provider"}));
    EXPECT_TRUE(defaults.value(LLMSettings::providerKey).isNull()) << "edits stay in memory until saved";
}

TEST(LLMProvider, TheFiveProvidersInOrderWithTheirFacts)
{
    struct Case {
        LLMProvider provider;
        const char* raw;
        const char* displayName;
        std::vector<std::string> models;
        const char* endpoint;
        bool requiresKey;
    };
    const Case cases[] = {
        {LLMProvider::anthropic, "anthropic", "Claude (Anthropic)",
         {"claude-sonnet-4-20250514", "claude-opus-4-20250514", "claude-haiku-4-20250514"}, "https://api.anthropic.com", true},
        {LLMProvider::openai, "openai", "OpenAI", {"gpt-4o", "gpt-4o-mini", "gpt-4-turbo"}, "https://api.openai.com", true},
        {LLMProvider::ollama, "ollama", "Ollama (Local)", {"qwen3:8b", "qwen3:4b", "llama3.1:8b", "mistral:7b"},
         "http://localhost:11434", false},
        {LLMProvider::lmStudio, "lmStudio", "LM Studio (Local)", {"qwen3-8b", "llama-3.1-8b"}, "http://localhost:1234", false},
        {LLMProvider::custom, "custom", "Custom Endpoint", {"qwen3:8b"}, "http://localhost:8000", false},
    };
    const auto all = allCases<LLMProvider>();
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i], c.provider);
        EXPECT_EQ(rawValue(c.provider), c.raw);
        EXPECT_EQ(fromRawValue<LLMProvider>(c.raw), c.provider);
        EXPECT_EQ(displayName(c.provider), c.displayName);
        EXPECT_EQ(models(c.provider), c.models);
        EXPECT_EQ(defaultModel(c.provider), c.models.front());
        EXPECT_EQ(defaultEndpoint(c.provider), c.endpoint);
        EXPECT_EQ(requiresAPIKey(c.provider), c.requiresKey);
    }
    EXPECT_EQ(fromRawValue<LLMProvider>("LMStudio"), std::nullopt);
}

// ---- without a usable keyring, in a process of its own

std::vector<std::string> filesHolding(const fs::path& folder, const std::string& needle)
{
    std::vector<std::string> holders;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && readTextFile(entry.path()).find(needle) != std::string::npos)
            holders.push_back(entry.path().string());
    }
    return holders;
}

TEST(ProviderSettingsWithoutKeyring, TheKeyStaysInMemoryWithTheReasonAndGoesToNoFile)
{
    ensureCoreApplication();  // for QProcess
    const std::string unavailable = "The keyring is unavailable: no unlocked Secret Service could be reached.";
    struct Case {
        const char* name;
        QString busAddress;  // empty: a session bus of its own, whose keyring was never unlocked
        std::string expected;
    };
    const Case cases[] = {
        {"no session bus", QStringLiteral("unix:path=/nonexistent/velnor-no-bus"),
         "load: anthropic key none, keyring " + unavailable + "\nsave: anthropic key typed, keyring " + unavailable
             + "\nother provider: openai key none, keyring " + unavailable + "\nback: anthropic key typed, keyring "
             + unavailable + "\n"},
        {"a keyring never unlocked", {},
         "load: anthropic key none, keyring reachable\nsave: anthropic key typed, keyring " + unavailable
             + "\nother provider: openai key none, keyring reachable\nback: anthropic key typed, keyring " + unavailable
             + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const fs::path ini = home.path() / ".config" / "Tarnwick" / "VelnorScreen.ini";
        const std::string key = "sk-ant-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        QProcessEnvironment environment = privateSessionEnvironment(home.path());
        environment.remove("XDG_CONFIG_HOME");
        QProcess child;
        const QStringList probe{VELNOR_SETTINGS_PROBE, QString::fromStdString(ini.string()), QString::fromStdString(key)};
        if (c.busAddress.isEmpty()) {
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            child.setProcessEnvironment(environment);
            child.start("dbus-run-session", QStringList{"--"} + probe);
        } else {
            environment.insert("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
            child.setProcessEnvironment(environment);
            child.start(probe.front(), probe.mid(1));
        }
        ASSERT_TRUE(child.waitForFinished(300'000));
        const std::string output = child.readAllStandardOutput().toStdString();
        const std::string log = child.readAllStandardError().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << log;
        EXPECT_EQ(output, c.expected);
        EXPECT_EQ(log.find(key), std::string::npos) << "no log line holds the key";
        EXPECT_NE(readTextFile(ini).find("anthropic"), std::string::npos) << "the settings themselves were saved";
        EXPECT_EQ(filesHolding(home.path(), key), std::vector<std::string>{});
    }
}

}  // namespace
