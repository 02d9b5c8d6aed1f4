/*
 * Holds the English texts of the live view, its control bar and its settings in a compile-time
 * table sorted by key, and hands out a view of it. The catalogue searches that view by halving and
 * returns a text exactly as stored, so the caller fills in any %1.
 */
#include "Strings/StringTable.h"

namespace {
// The unit belongs to the text and the caller supplies the bare number: 250 turns "Debounce: %1
// ms" into "Debounce: 250 ms".
constexpr StringEntry kLiveTable[] = {
    {"live.audio.audioInputs", "Audio Inputs"},
    {"live.badges.live", "LIVE"},
    {"live.badges.rec", "REC"},
    {"live.controlBar.startRec", "Start Rec"},
    {"live.controlBar.startStream", "Start Stream"},
    {"live.controlBar.stopRec", "Stop Rec"},
    {"live.controlBar.stopStream", "Stop Stream"},
    {"live.settings.addMapping", "Add Mapping"},
    {"live.settings.authRequired", "Auth Required"},
    {"live.settings.cancel", "Cancel"},
    {"live.settings.cursorTheseDisplaysWon", "Cursor on these displays won't trigger auto-switch."},
    {"live.settings.debounce", "Debounce: %1 ms"},
    {"live.settings.display", "Display"},
    {"live.settings.enabled", "Enabled"},
    {"live.settings.f12CursorTrackingRead",
         "F12 and cursor tracking read the X server's input events while Velnor Screen is in the background."},
    {"live.settings.host", "Host"},
    {"live.settings.liveSettings", "Live Settings"},
    {"live.settings.lockedF12", "Locked (F12)"},
    {"live.settings.none", "— None —"},
    {"live.settings.password", "Password"},
    {"live.settings.port", "Port"},
    {"live.settings.save", "Save"},
    {"live.settings.scene", "Scene"},
    {"live.settings.throttle", "Throttle: %1 ms"},
    {"live.stop.cancel", "Cancel"},
    {"live.view.back", "Back"},
    {"live.view.clickConnectObsStart", "Click Connect to OBS to start"},
    {"live.view.clickSceneSwitchObs", "Click a scene to switch OBS · F12 locks cursor auto-switch"},
    {"live.view.connectionFailed", "Connection failed"},
    {"live.view.liveObsCompanion", "Live · OBS Companion"},
    {"live.view.now", "Now:"},
    {"live.view.obsConfigUnreadable", "Couldn't read OBS plugin config — using defaults."},
};
// The lookup uses std::lower_bound, which relies on this order. With an entry out of place it
// could miss a key that is present, and the one-argument localizedString() would then show the key
// itself.
static_assert(isSortedByKey(kLiveTable));
}

StringTable liveStrings() { return kLiveTable; }
