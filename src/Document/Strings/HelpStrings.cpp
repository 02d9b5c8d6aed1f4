/*
 * Holds the texts of the help, its section titles and its accessibility labels in one constant
 * table, handed out whole by a single function.
 */
#include "Document/Strings/StringTable.h"

namespace {
constexpr StringEntry kTable[] = {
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
};
// Keys stay in order, checked at compile time: "a11y" comes before "a11yHint" as its prefix.
static_assert(isSortedByKey(kTable));
}

StringTable helpStrings() { return kTable; }
