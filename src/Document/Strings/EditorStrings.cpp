/*
 * Holds the editor's, the welcome screen's and some undo texts in one constant table, handed out
 * whole by a single function.
 */
#include "Document/Strings/StringTable.h"

namespace {
constexpr StringEntry kTable[] = {
    {"editor.autoZoom.success", "Auto-zoom added %1 keyframes"},
    {"editor.drop.formats", "MOV · MP4 · M4V · MKV · MP3 · M4A · WAV · AIFF · FLAC"},
    {"editor.drop.title", "Drop to import"},
    {"editor.empty.dropHint", "Drop a video or audio file here"},
    {"editor.empty.subtitle", "or start a new recording"},
    {"editor.importing", "Importing…"},
    {"undo.deleteClip", "Delete Clip"},
    {"undo.setInPoint", "Set In Point"},
    {"undo.setOutPoint", "Set Out Point"},
    {"welcome.newRecording", "New Recording"},
    {"welcome.newRecording.hint", "Choose a display, window or application to record"},
};
// A new entry goes in at its key's place, or the build stops here.
static_assert(isSortedByKey(kTable));
}

// The table has static storage, so it outlives its callers.
StringTable editorStrings() { return kTable; }
