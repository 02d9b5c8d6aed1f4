#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable lookStrings()
{
    static constexpr StringEntry table[] = {
        {"cameraShape.circle", "Circle"},
        {"cameraShape.hexagon", "Hexagon"},
        {"cameraShape.roundedRect", "Rounded Rectangle"},
        {"cameraShape.square", "Square"},
        {"compositionStyle.center", "Center on Cursor"},
        {"compositionStyle.followWithLead", "Follow with Lead"},
        {"compositionStyle.ruleOfThirds", "Rule of Thirds"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
