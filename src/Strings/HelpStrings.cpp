#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable helpStrings()
{
    static constexpr StringEntry table[] = {
        {"help.close.a11y", "Close Help"},
        {"help.close.a11yHint", "Closes the help and returns to the app."},
        {"help.section.editing", "Editing"},
        {"help.section.effects", "Effects"},
        {"help.section.exporting", "Exporting"},
        {"help.section.gettingStarted", "Getting Started"},
        {"help.section.recording", "Recording"},
        {"help.section.troubleshooting", "Troubleshooting"},
        {"help.subtitle", "Guides, shortcuts and fixes for common problems"},
        {"help.title", "Velnor Screen Help"},
        {"help.view.showHelpSection", "Show %1 help section"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
