#pragma once

#include <QString>

class UserSettings;

// The settings of the preferences window that the rest of the application follows, each
// read afresh where it acts, so a change holds from the next use on.
namespace UserPreferences {

inline constexpr const char* launchAtLoginKey = "velnor.screen.launchAtLogin";
inline constexpr const char* showInPanelKey = "velnor.screen.showInMenuBar";
inline constexpr const char* soundEffectsKey = "velnor.screen.soundEffectsEnabled";
inline constexpr const char* frameRateKey = "velnor.screen.frameRate";
inline constexpr const char* includeSystemAudioKey = "velnor.screen.includeSystemAudio";
inline constexpr const char* includeMicrophoneKey = "velnor.screen.includeMicrophone";
inline constexpr const char* autoZoomDefaultKey = "velnor.screen.autoZoomDefault";
inline constexpr const char* clickRipplesDefaultKey = "velnor.screen.clickRipplesDefault";
inline constexpr const char* carrowenCaptionsKey = "velnor.screen.carrowenCaptions";
inline constexpr const char* rippleEditKey = "velnor.screen.rippleEdit";

inline constexpr int defaultFrameRate = 60;
// The recording rates offered.
inline constexpr int frameRates[] = {30, 60, 120};

// The stored switch, or its default while nothing (or no Boolean) is stored.
bool flag(const UserSettings& defaults, const char* key, bool fallback);
// The stored frame rate when it is one of the offered rates, else the default.
int recordingFrameRate(const UserSettings& defaults);

bool launchAtLogin(const UserSettings& defaults);
bool showInPanel(const UserSettings& defaults);
bool includeSystemAudio(const UserSettings& defaults);
bool includeMicrophone(const UserSettings& defaults);
bool autoZoomDefault(const UserSettings& defaults);
bool clickRipplesDefault(const UserSettings& defaults);
bool carrowenCaptions(const UserSettings& defaults);
// Ripple editing, the editor toolbar's switch: on unless the user switched it off. Every
// change of a clip's length reads it, whichever door the change comes through.
bool rippleEdit(const UserSettings& defaults);

} // namespace UserPreferences
