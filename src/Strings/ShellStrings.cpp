#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable shellStrings()
{
    static constexpr StringEntry table[] = {
        {"app.toast.saved", "Saved"},
        {"common.ok", "OK"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
