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
    {"editor.exportQueue.exportQueue", "Export queue"},
    {"editor.import.unsupported.action", "Choose a different file"},
    {"editor.import.unsupported.message",
         "Velnor Screen can import MOV, MP4, M4V, MKV video and MP3, M4A, WAV, AIFF, FLAC audio."},
    {"editor.import.unsupported.title", "Unsupported file"},
    {"editor.importAudio", "Import Audio…"},
    {"editor.importMedia.a11y", "Import media"},
    {"editor.importMedia.a11yHint", "Add a video or audio file to the project"},
    {"editor.importMedia.help", "Import video or audio"},
    {"editor.importVideo", "Import Video…"},
    {"editor.importing", "Importing…"},
    {"editor.projects", "Projects"},
    {"editor.projects.hint", "Go back to your projects; this project stays open"},
    {"editor.toolbar.ai", "AI"},
    {"editor.toolbar.aiEditingMenu", "AI editing menu"},
    {"editor.toolbar.aiPoweredEditingTools", "AI-powered editing tools"},
    {"editor.toolbar.hideAiChat", "Hide AI Chat"},
    {"editor.toolbar.off", "Off"},
    {"editor.toolbar.on", "On"},
    {"editor.toolbar.removeSilences", "Remove Silences…"},
    {"editor.toolbar.ripple", "Ripple"},
    {"editor.toolbar.rippleEdit", "Ripple edit"},
    {"editor.toolbar.showAiChat", "Show AI Chat"},
    {"undo.autoRecompose", "Auto-Recompose"},
    {"undo.autoZoom", "Auto-Zoom"},
    {"undo.deleteClip", "Delete Clip"},
    {"undo.setInPoint", "Set In Point"},
    {"undo.setOutPoint", "Set Out Point"},
    {"welcome.newRecording", "New Recording"},
    {"welcome.newRecording.hint", "Choose a display, window or application to record"},
};
static_assert(isSortedByKey(kEditorTable));
}

StringTable editorStrings() { return kEditorTable; }
