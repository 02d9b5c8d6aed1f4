/*
 * Hands out the camera shape and composition style names as a constant table, with the same seven
 * keys and texts as the table in StringCatalog.cpp.
 */
#include "Document/Strings/StringTable.h"

namespace {
constexpr StringEntry kTable[] = {
    {"cameraShape.circle", "Circle"},
    {"cameraShape.hexagon", "Hexagon"},
    {"cameraShape.roundedRect", "Rounded Rectangle"},
    {"cameraShape.square", "Square"},
    {"compositionStyle.center", "Center on Cursor"},
    {"compositionStyle.followWithLead", "Follow with Lead"},
    {"compositionStyle.ruleOfThirds", "Rule of Thirds"},
};
static_assert(isSortedByKey(kTable));
}

StringTable lookStrings() { return kTable; }
