/*
 * Supplies the English texts of the menu bar, the import dialogs and the update prompt, with a few
 * short ones such as "OK" and "Saved". The function returns a view of a constant table, which the
 * catalogue keeps from its first lookup on and searches by key.
 */
#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable shellStrings()
{
    // The table must be static: the returned span only points at it, and the catalogue goes on
    // using that span long after this call has ended.
    static constexpr StringEntry table[] = {
        {"app.toast.saved", "Saved"},
        {"common.ok", "OK"},
        {"shell.import.accept", "Import"},
        {"shell.import.filter.audio", "Audio"},
        {"shell.import.filter.video", "Video"},
        {"shell.import.title.audio", "Import Audio"},
        {"shell.import.title.video", "Import Video"},
        {"shell.menu.edit", "Edit"},
        {"shell.menu.export", "Export…"},
        {"shell.menu.file", "File"},
        {"shell.menu.help", "Velnor Screen Help"},
        {"shell.menu.helpMenu", "Help"},
        {"shell.menu.importAudio", "Import Audio…"},
        {"shell.menu.importVideo", "Import Video…"},
        {"shell.menu.keyboardShortcuts", "Keyboard Shortcuts…"},
        {"shell.menu.newRecording", "New Recording"},
        {"shell.menu.openProject", "Open Project…"},
        {"shell.menu.preferences", "Preferences…"},
        {"shell.menu.quit", "Quit"},
        {"shell.menu.redo", "Redo"},
        {"shell.menu.save", "Save"},
        {"shell.menu.startRecording", "Start Recording"},
        {"shell.menu.stopRecording", "Stop Recording"},
        {"shell.menu.undo", "Undo"},
        {"shell.menu.versionHistory", "Version History…"},
        {"shell.menu.view", "View"},
        {"shell.update.download", "Download"},
        {"shell.update.downloadNow", "Download Now"},
        {"shell.update.later", "Later"},
        {"shell.update.quit", "Quit"},
        {"shell.update.requiredUpdateMustInstalled", "A required update must be installed to continue."},
        {"shell.update.skip", "Skip"},
        {"shell.update.updateAvailable", "Update Available"},
        {"shell.update.whatsNew", "What's New"},
    };
    // "shell.menu.help" sorts before "shell.menu.helpMenu" because the shorter key begins the
    // longer one. The two are easy to mix up: the first reads "Velnor Screen Help", the second
    // "Help".
    static_assert(isSortedByKey(table));
    return table;
}
