/*
 * Reads preferences from the settings store, replacing missing or unusable values with defaults.
 * The named switches all go through flag() with their own key and default, while the frame rate is
 * also checked against the offered list. Nothing is cached or written back.
 */
#include "App/UserPreferences.h"

#include "Platform/Settings/UserSettings.h"

#include <algorithm>
#include <iterator>

namespace UserPreferences {

bool flag(const UserSettings& defaults, const char* key, bool fallback)
{
    return defaults.boolValue(QString::fromUtf8(key)).value_or(fallback);
}

int recordingFrameRate(const UserSettings& defaults)
{
    const qint64 stored = defaults.integerValue(QString::fromUtf8(frameRateKey)).value_or(defaultFrameRate);
    // Compared at 64 bits before the cast to int, so a huge number cannot wrap into an offered
    // rate: 4294967326 is rejected, though its low 32 bits are 30. A stored 120 is kept; a stored
    // 50 gives 60.
    const bool offered = std::find(std::begin(frameRates), std::end(frameRates), stored) != std::end(frameRates);
    return offered ? static_cast<int>(stored) : defaultFrameRate;
}

// The one switch here that is off until the user turns it on.
bool launchAtLogin(const UserSettings& defaults) { return flag(defaults, launchAtLoginKey, false); }
bool showInPanel(const UserSettings& defaults) { return flag(defaults, showInPanelKey, true); }
bool includeSystemAudio(const UserSettings& defaults) { return flag(defaults, includeSystemAudioKey, true); }
bool includeMicrophone(const UserSettings& defaults) { return flag(defaults, includeMicrophoneKey, true); }
bool autoZoomDefault(const UserSettings& defaults) { return flag(defaults, autoZoomDefaultKey, true); }
bool clickRipplesDefault(const UserSettings& defaults) { return flag(defaults, clickRipplesDefaultKey, true); }
bool carrowenCaptions(const UserSettings& defaults) { return flag(defaults, carrowenCaptionsKey, true); }
bool rippleEdit(const UserSettings& defaults) { return flag(defaults, rippleEditKey, true); }

} // namespace UserPreferences
