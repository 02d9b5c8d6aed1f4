#pragma once

#include <utility>

// Assigns `value` and emits `changed` on `owner`, only when the value differs: the
// models announce changes, never mere assignments.
template <class Owner, class T, class Signal>
void assignAndAnnounce(Owner& owner, T& stored, T value, Signal changed)
{
    if (stored == value)
        return;
    stored = std::move(value);
    emit(owner.*changed)();
}
