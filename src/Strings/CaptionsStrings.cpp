#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable captionsStrings()
{
    static constexpr StringEntry table[] = {
        {"captions.background", "Background"},
        {"captions.cancel", "Cancel"},
        {"captions.cancel.hint", "Stops the transcription; the captions stay as they were"},
        {"captions.correctHint", "Double-click a caption to correct its words."},
        {"captions.empty", "No captions yet. Generate them from the clip's speech or import an LRC file."},
        {"captions.error.export", "Could not export the captions: %s"},
        {"captions.error.import", "Could not import the captions: %s"},
        {"captions.error.noMedia", "The clip's media cannot be found in its project."},
        {"captions.error.noSpeech", "No speech was recognised."},
        {"captions.error.transcribe", "Could not generate captions: %s"},
        {"captions.exportLRC", "Export LRC"},
        {"captions.exportLRC.hint", "Saves the captions as an LRC file"},
        {"captions.file.lrc", "LRC files (*.lrc)"},
        {"captions.file.lrcOrText", "LRC files (*.lrc *.LRC)"},
        {"captions.file.plainText", "Plain text (*.txt)"},
        {"captions.fontSize", "Font Size"},
        {"captions.generate", "Generate Captions"},
        {"captions.generate.hint", "Transcribes the speech of the clip into captions"},
        {"captions.header", "Captions"},
        {"captions.highlightWord", "Highlight Spoken Word"},
        {"captions.importLRC", "Import LRC"},
        {"captions.importLRC.hint", "Replaces the captions with those of an LRC file"},
        {"captions.maxWidth", "Max Width"},
        {"captions.position", "Position"},
        {"captions.transcribing", "Transcribing…"},
        {"undo.generateCaptions", "Generate Captions"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
