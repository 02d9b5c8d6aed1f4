/*
 * Supplies the English texts for choosing a source, counting down and recording, in one constant
 * table. The prefixes of the keys only group the entries: a lookup tries the tables one after
 * another with the full key, and the first table that has it wins. Texts come back with their
 * placeholders still in them, so the caller must format them with values of the matching type.
 */
#include "Strings/StringTable.h"

// The source picker, the recording screen and the recording panel. Texts with a "%s" or
// "%d" take one value each, in order.
namespace {
// The display and window cards take two strings: "A" and "B" turn "Display %s, %s" into "Display
// A, B". Some wordings are stored twice, as in "recording.a11y.countdown" and
// "recording.countdown.a11y", or "hud.recordingTime" and "recording.elapsedTime"; these are
// separate entries, so changing one leaves the other as it was. The 3 in
// "source.startRecording.hint" is plain text and has to be kept in step with the countdown by
// hand.
constexpr StringEntry kRecordingTable[] = {
    {"common.back", "Back"},
    {"hud.recordingTime", "Recording time %s"},
    {"hud.stop", "Stop"},
    {"hud.zoomHotkeyHint", "Super+Shift+Z zooms in at the pointer"},
    {"recording.a11y.countdown", "Recording starts in %d"},
    {"recording.a11y.started", "Recording started"},
    {"recording.a11y.stopped", "Recording stopped, finalizing"},
    {"recording.countdown.a11y", "Recording starts in %d"},
    {"recording.countdown.cancel", "Cancel Countdown"},
    {"recording.countdown.cancel.hint", "Stops the countdown and goes back to the sources"},
    {"recording.countdown.esc", "Esc"},
    {"recording.countdown.press", "Press"},
    {"recording.countdown.toCancel", "to cancel"},
    {"recording.elapsedTime", "Recording time %s"},
    {"recording.finalizing", "Finalizing recording…"},
    {"recording.hud.title", "Recording"},
    {"recording.stopButton", "Stop Recording"},
    {"recording.stopButton.hint", "Stops the recording and opens it in the editor"},
    {"source.back.hint", "Goes back to the welcome screen"},
    {"source.card.a11y.app", "App %s"},
    {"source.card.a11y.display", "Display %s, %s"},
    {"source.card.a11y.hint", "Chooses this source for the recording"},
    {"source.card.a11y.window", "Window %s, %s"},
    {"source.empty.app.subtitle", "Start the application you want to record, then refresh."},
    {"source.empty.app.title", "No apps found"},
    {"source.empty.display.subtitle", "No display can be recorded right now. Check that an X11 session is running, then refresh."},
    {"source.empty.display.title", "No displays found"},
    {"source.empty.portal.subtitle", "The desktop's screen-sharing service offers nothing to record. Check that it is running, then refresh."},
    {"source.empty.portal.title", "Nothing to share"},
    {"source.empty.window.subtitle", "Open the window you want to record, then refresh."},
    {"source.empty.window.title", "No windows found"},
    {"source.filter.apps", "Apps"},
    {"source.filter.displays", "Displays"},
    {"source.filter.windows", "Windows"},
    {"source.loading", "Looking for sources…"},
    {"source.ownWindowsNote", "A recording of the whole screen will show the recording panel: this desktop cannot keep it out of the picture, so the panel stays small."},
    {"source.portal.note", "Wayland keeps clicks and keys from other programs: no keystrokes are shown, and auto-zoom follows the picture."},
    {"source.refresh", "Refresh"},
    {"source.refresh.hint", "Looks for displays, windows and apps again"},
    {"source.startRecording", "Start Recording"},
    {"source.startRecording.hint", "Counts down from 3, then records the chosen source"},
    {"source.title", "Choose What to Record"},
    {"source.toggle.microphone", "Microphone"},
    {"source.toggle.microphone.hint", "Records your voice from the default microphone"},
    {"source.toggle.systemAudio", "System Audio"},
    {"source.toggle.systemAudio.hint", "Records the sound the computer plays"},
    {"source.toggle.webcam", "Camera"},
    {"source.toggle.webcam.hint", "Records the camera beside the screen"},
};
// A key that begins another key goes first, so "recording.countdown.cancel" stands before
// "recording.countdown.cancel.hint". Two equal keys in a row also pass this check; the search
// stops at the first, so the text of the second would never be shown.
static_assert(isSortedByKey(kRecordingTable));
}

// The array converts to a span that carries its length, so adding an entry needs no count
// elsewhere.
StringTable recordingStrings() { return kRecordingTable; }
