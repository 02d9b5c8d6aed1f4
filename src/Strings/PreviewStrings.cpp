/*
 * Supplies the English texts of the clip preview: its playback controls, their hints and the names
 * of its shortcuts. They sit in one constant table that the catalogue searches by key.
 */
#include "Strings/StringTable.h"

namespace {
// Keys compare byte by byte, so capitals come before small letters: "preview.playPause.hint"
// precedes "preview.playhead" because 'P' (0x50) is less than 'h' (0x68). The "1s" in the jump
// texts is fixed wording and does not follow the real step.
constexpr StringEntry kPreviewTable[] = {
    {"preview.bg.imageMissing", "No background picture chosen: choose one in the Background tab"},
    {"preview.noClip", "Select a clip to preview"},
    {"preview.pause", "Pause"},
    {"preview.play", "Play"},
    {"preview.playPause.hint", "Plays or pauses the selected clip"},
    {"preview.playhead", "Playhead at %1"},
    {"preview.shortcut.frameBack", "Frame Back"},
    {"preview.shortcut.frameForward", "Frame Forward"},
    {"preview.shortcut.jumpBack", "Jump Back 1s"},
    {"preview.shortcut.jumpForward", "Jump Forward 1s"},
    {"preview.shortcut.jumpToEnd", "Jump to End"},
    {"preview.shortcut.jumpToStart", "Jump to Start"},
    {"preview.shortcut.playPause", "Play/Pause"},
    {"preview.shortcut.shuttleForward", "Shuttle Forward"},
    {"preview.shortcut.shuttlePause", "Shuttle Pause"},
    {"preview.shortcut.shuttleReverse", "Shuttle Reverse"},
    {"preview.skipToEnd", "Skip to End"},
    {"preview.skipToEnd.hint", "Moves the playhead to the end of the clip"},
    {"preview.skipToStart", "Skip to Start"},
    {"preview.skipToStart.hint", "Moves the playhead to the start of the clip"},
};
static_assert(isSortedByKey(kPreviewTable));
}

StringTable previewStrings() { return kPreviewTable; }
