#include "Strings/StringTable.h"

namespace {
constexpr StringEntry kEditorTable[] = {
    {"editor.autoZoom.analyzing", "Analyzing…"},
    {"editor.autoZoom.button", "Auto-Zoom"},
    {"editor.autoZoom.help", "Add zoom keyframes that follow the clicks and typing in the selected clip"},
    {"editor.autoZoom.success", "Auto-zoom added %1 keyframes"},
    {"editor.drop.formats", "MOV · MP4 · M4V · MKV · MP3 · M4A · WAV · AIFF · FLAC"},
    {"editor.drop.title", "Drop to import"},
    {"editor.empty.dropHint", "Drop a video or audio file here"},
    {"editor.empty.subtitle", "or start a new recording"},
    {"editor.export", "Export"},
    {"editor.export.hint", "Choose a format and export the project"},
    {"editor.importAudio", "Import Audio…"},
    {"editor.importMedia.a11y", "Import media"},
    {"editor.importMedia.a11yHint", "Add a video or audio file to the project"},
    {"editor.importMedia.help", "Import video or audio"},
    {"editor.importVideo", "Import Video…"},
    {"editor.importing", "Importing…"},
    {"editor.projects", "Projects"},
    {"editor.projects.hint", "Go back to your projects; this project stays open"},
    {"undo.deleteClip", "Delete Clip"},
    {"undo.setInPoint", "Set In Point"},
    {"undo.setOutPoint", "Set Out Point"},
    {"welcome.newRecording", "New Recording"},
    {"welcome.newRecording.hint", "Choose a display, window or application to record"},
};
static_assert(isSortedByKey(kEditorTable));
}

StringTable editorStrings() { return kEditorTable; }
