/*
 * Hands out a constant table of shared texts, key order checked at compile time.
 */
#include "Document/Strings/StringTable.h"

namespace {
constexpr StringEntry kTable[] = {
    {"app.toast.saved", "Saved"},
    {"common.ok", "OK"},
};
static_assert(isSortedByKey(kTable));
}

StringTable shellStrings() { return kTable; }
