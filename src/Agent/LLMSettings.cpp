/*
 * Holds the agent's settings in memory and moves them between the user settings and the keyring.
 * Loading and switching providers go through the same setters as an edit, so a changed value is
 * announced in one way. The provider is settled first, because it decides the fallback model and
 * endpoint and whose key is read. A key the keyring would not take is kept in a map that is
 * consulted before the keyring, so switching to another provider and back does not lose it.
 */
#include "Agent/LLMSettings.h"

#include "Document/Codec/Utf8.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/Log.h"

#include <QString>

namespace {

const Log lLMSettingsLog{"LLMSettings"};

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string accountOf(LLMProvider provider) { return KeyringStore::llmApiKeyAccount(rawValue(provider)); }

} // namespace

LLMSettings::LLMSettings() : LLMSettings(UserSettings::shared(), KeyringStore()) {}

LLMSettings::LLMSettings(UserSettings& defaults, KeyringStore keyring)
    : defaults_(defaults), keyring_(std::move(keyring))
{
    loadFromDefaults();
}

LLMSettings::~LLMSettings() = default;

// The comparison keeps a listener that writes the same value back from starting a loop. The field
// is stored before the signal, so a slot that calls the getter sees the new value.
template <class T>
void LLMSettings::assign(T& field, T value, void (LLMSettings::*changed)())
{
    if (field == value)
        return;
    field = std::move(value);
    emit(this->*changed)();
}

void LLMSettings::setProvider(LLMProvider provider) { assign(provider_, provider, &LLMSettings::providerChanged); }
void LLMSettings::setModel(std::string model) { assign(model_, std::move(model), &LLMSettings::modelChanged); }
void LLMSettings::setEndpoint(std::string endpoint) { assign(endpoint_, std::move(endpoint), &LLMSettings::endpointChanged); }
void LLMSettings::setApiKey(std::string apiKey) { assign(apiKey_, std::move(apiKey), &LLMSettings::apiKeyChanged); }
void LLMSettings::setTemperature(double temperature) { assign(temperature_, temperature, &LLMSettings::temperatureChanged); }
void LLMSettings::setMaxTokens(std::int64_t maxTokens) { assign(maxTokens_, maxTokens, &LLMSettings::maxTokensChanged); }

void LLMSettings::loadFromDefaults()
{
    // A missing or unrecognised name leaves provider_ as it was, which during construction is
    // anthropic.
    if (const std::optional<QString> stored = defaults_.stringValue(providerKey)) {
        if (const std::optional<LLMProvider> provider = fromRawValue<LLMProvider>(stored->toStdString()))
            setProvider(*provider);
    }
    // An empty stored text counts as stored.
    const std::optional<QString> model = defaults_.stringValue(modelKey);
    setModel(model ? model->toStdString() : std::string(defaultModel(provider_)));
    const std::optional<QString> endpoint = defaults_.stringValue(endpointKey);
    setEndpoint(endpoint ? endpoint->toStdString() : std::string(defaultEndpoint(provider_)));
    // A stored 0 is the user's choice (the most literal answers), not a missing value.
    setTemperature(defaults_.doubleValue(temperatureKey).value_or(defaultTemperature));
    // Unlike the temperature, a stored 0 is treated like a missing value: both become 4096.
    const std::int64_t maxTokens = defaults_.integerValue(maxTokensKey).value_or(0);
    setMaxTokens(maxTokens == 0 ? defaultMaxTokens : maxTokens);
    setApiKey(storedKey(provider_));
}

std::string LLMSettings::storedKey(LLMProvider provider)
{
    // Returning here leaves the keyring untouched, and with it the reported reason for its being
    // unavailable.
    if (const auto unwritten = unwrittenKeys_.find(provider); unwritten != unwrittenKeys_.end())
        return unwritten->second;
    const auto read = keyring_.get(accountOf(provider));
    noteKeyringOutcome(read ? std::nullopt : std::optional(read.error()));
    // Two levels are tested: the outer one is a failed read, the inner one a read that worked but
    // found no item. The second counts as a success above and clears the reason.
    if (!read || !*read)
        return {};
    const QByteArray& bytes = **read;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return isValidUtf8(text) ? std::string(text) : std::string();
}

void LLMSettings::save()
{
    defaults_.setValue(providerKey, qt(rawValue(provider_)));
    defaults_.setValue(modelKey, qt(model_));
    defaults_.setValue(endpointKey, qt(endpoint_));
    defaults_.setValue(temperatureKey, temperature_);
    defaults_.setValue(maxTokensKey, static_cast<qlonglong>(maxTokens_));
    // The five settings are already written at this point, so having no key does not stop them
    // from being saved.
    if (apiKey_.empty())
        return;
    const auto written = keyring_.set(accountOf(provider_), QByteArray::fromStdString(apiKey_));
    noteKeyringOutcome(written ? std::nullopt : std::optional(written.error()));
    if (written) {
        // With the entry gone, storedKey reads this provider's key from the keyring again.
        unwrittenKeys_.erase(provider_);
        return;
    }
    unwrittenKeys_[provider_] = apiKey_;
    lLMSettingsLog.error("The API key of {} stays in memory only: {}", rawValue(provider_), written.error().message());
}

void LLMSettings::selectProvider(LLMProvider provider)
{
    setProvider(provider);
    setModel(std::string(defaultModel(provider)));
    setEndpoint(std::string(defaultEndpoint(provider)));
    // Must come before save(), which writes apiKey_ under the current provider's account;
    // otherwise the previous provider's key would be stored as this one's. With no stored key
    // apiKey_ becomes empty, and save() skips the keyring.
    setApiKey(storedKey(provider));
    save();
}

void LLMSettings::noteKeyringOutcome(const std::optional<KeyringError>& error)
{
    if (error && !error->isKeyringUnavailable()) {
        // Another failure says nothing about whether the keyring can be reached.
        lLMSettingsLog.error("The keyring refused an operation: {}", error->message());
        return;
    }
    // No error clears the reason, an unreachable keyring sets it, and the signal fires only when
    // the text differs from the last one.
    assign(keyringUnavailableReason_, error ? std::optional(error->message()) : std::nullopt,
           &LLMSettings::keyringUnavailableReasonChanged);
}
