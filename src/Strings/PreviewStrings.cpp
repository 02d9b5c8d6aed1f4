#include "Strings/StringTable.h"

namespace {
constexpr StringEntry kPreviewTable[] = {
    {"preview.noClip", "Select a clip to preview"},
    {"preview.pause", "Pause"},
    {"preview.play", "Play"},
    {"preview.playPause.hint", "Plays or pauses the selected clip"},
    {"preview.playhead", "Playhead at %1"},
    {"preview.skipToEnd", "Skip to End"},
    {"preview.skipToEnd.hint", "Moves the playhead to the end of the clip"},
    {"preview.skipToStart", "Skip to Start"},
    {"preview.skipToStart.hint", "Moves the playhead to the start of the clip"},
};
static_assert(isSortedByKey(kPreviewTable));
}

StringTable previewStrings() { return kPreviewTable; }
