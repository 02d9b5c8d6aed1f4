#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable appStrings()
{
    static constexpr StringEntry table[] = {
        {"app.error.noSource.message", "Choose a display, window or app to record, then try again."},
        {"app.error.noSource.title", "No Source Selected"},
        {"app.error.openProject", "Couldn't Open Project"},
        {"app.error.openSample.title", "Couldn't open sample project"},
        {"app.error.recordingDiskFull", "Disk Full"},
        {"app.error.recordingFailed.message", "The recording stopped early or ended without a video file. Check that the "
                                              "recordings folder can be written to, then try again."},
        {"app.error.recordingFailed.title", "Recording Failed"},
        {"app.error.recovery.browse", "Browse…"},
        {"app.error.recovery.changeSource", "Change source"},
        {"app.error.recovery.chooseDifferentFile", "Choose a different file"},
        {"app.error.recovery.openInFileManager", "Open in File Manager"},
        {"app.error.recovery.openSystemSettings", "Open Settings"},
        {"app.error.recovery.pickSource", "Pick a source"},
        {"app.error.recovery.revealInFileManager", "Reveal in File Manager"},
        {"app.error.recovery.revealRecording", "Open Recording in File Manager"},
        {"app.error.recovery.tryAgain", "Try again"},
        {"app.error.saveProject", "Couldn't Save Project"},
        {"app.error.startRecording", "Couldn't Start Recording"},
        {"app.error.stopRecording", "Couldn't Stop Recording"},
        {"app.openPanel.filter", "Velnor Screen Project (*.velnorscreen project.json)"},
        {"app.openPanel.prompt", "Open"},
        {"app.openPanel.title", "Open Project"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
