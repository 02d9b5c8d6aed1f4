#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable shellStrings()
{
    static constexpr StringEntry table[] = {
        {"app.toast.saved", "Saved"},
        {"common.ok", "OK"},
        {"shell.update.later", "Later"},
        {"shell.update.quit", "Quit"},
        {"shell.update.requiredUpdateMustInstalled", "A required update must be installed to continue."},
        {"shell.update.skip", "Skip"},
        {"shell.update.updateAvailable", "Update Available"},
        {"shell.update.whatsNew", "What's New"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
