#include "Strings/StringTable.h"

namespace {
// The live screens' texts are their own keys; only the keys of numbered labels need an
// entry, whose %1 marks where the number goes.
constexpr StringEntry kLiveTable[] = {
    {"Debounce: %lld ms", "Debounce: %1 ms"},
    {"Throttle: %lld ms", "Throttle: %1 ms"},
};
static_assert(isSortedByKey(kLiveTable));
}

StringTable liveStrings() { return kLiveTable; }
