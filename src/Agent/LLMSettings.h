#pragma once

#include "Agent/LLMProvider.h"
#include "Ecosystem/KeyringStore.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class UserSettings;

// The agent's provider, model, endpoint, API key, temperature and token limit. Main
// thread only. Edits stay in memory until save(); selectProvider saves at once.
//
// The API key lives in the desktop's Secret Service (one item per provider, account
// "llm.<provider>.apiKey") and in memory, never in the user settings, a log line or an
// error text. When the keyring cannot be reached there is no other store: a key that
// could not be written stays the provider's key in memory for this object's life, and
// keyringUnavailableReason() says why, so the settings sheet can tell the user.
class LLMSettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char* providerKey = "velnor.screen.llm.provider";
    static constexpr const char* modelKey = "velnor.screen.llm.model";
    static constexpr const char* endpointKey = "velnor.screen.llm.endpoint";
    static constexpr const char* temperatureKey = "velnor.screen.llm.temperature";
    static constexpr const char* maxTokensKey = "velnor.screen.llm.maxTokens";

    static constexpr double defaultTemperature = 0.7;
    static constexpr std::int64_t defaultMaxTokens = 4096;

    // The user's settings and the desktop's keyring; loads at once.
    LLMSettings();
    // Settings in `defaults` (kept by reference; it must outlive this object) and keys in
    // `keyring`; loads at once.
    LLMSettings(UserSettings& defaults, KeyringStore keyring);
    ~LLMSettings() override;

    // Each setter announces its field when the value changes.
    LLMProvider provider() const { return provider_; }
    void setProvider(LLMProvider provider);
    const std::string& model() const { return model_; }
    void setModel(std::string model);
    // Base address the clients append their request path to.
    const std::string& endpoint() const { return endpoint_; }
    void setEndpoint(std::string endpoint);
    const std::string& apiKey() const { return apiKey_; }
    void setApiKey(std::string apiKey);
    double temperature() const { return temperature_; }
    void setTemperature(double temperature);
    std::int64_t maxTokens() const { return maxTokens_; }
    void setMaxTokens(std::int64_t maxTokens);

    // The keyring's "unavailable" message when the last keyring operation could not reach
    // it; cleared by the next operation that succeeds.
    const std::optional<std::string>& keyringUnavailableReason() const { return keyringUnavailableReason_; }

    // Writes the five user-default keys, then a non-empty key to the provider's keyring
    // item. An empty key never deletes a stored one.
    void save();
    // The provider with its default model and endpoint and its own stored key, saved.
    // Choosing the current provider again also resets its model and endpoint.
    void selectProvider(LLMProvider provider);

signals:
    void providerChanged();
    void modelChanged();
    void endpointChanged();
    void apiKeyChanged();
    void temperatureChanged();
    void maxTokensChanged();
    void keyringUnavailableReasonChanged();

private:
    void loadFromDefaults();
    // The provider's key: one not yet written, else the keyring's; empty when there is
    // none, the keyring fails, or the bytes are not UTF-8.
    std::string storedKey(LLMProvider provider);
    void noteKeyringOutcome(const std::optional<KeyringError>& error);
    template <class T>
    void assign(T& field, T value, void (LLMSettings::*changed)());

    UserSettings& defaults_;
    KeyringStore keyring_;

    LLMProvider provider_ = LLMProvider::anthropic;
    std::string model_{defaultModel(LLMProvider::anthropic)};
    std::string endpoint_{defaultEndpoint(LLMProvider::anthropic)};
    std::string apiKey_;
    double temperature_ = defaultTemperature;
    std::int64_t maxTokens_ = defaultMaxTokens;
    std::optional<std::string> keyringUnavailableReason_;
    // Keys whose keyring write failed, by provider; dropped once written.
    std::map<LLMProvider, std::string> unwrittenKeys_;
};
