#pragma once

#include "Math/ProjectTime.h"

#include <vector>

// The items of a clip's list (text overlays, image overlays, annotations) on screen at
// time t of the clip's source media: those whose timeRange holds start <= t < end, in
// list order, which is the order they are drawn in.
template <class Item>
std::vector<Item> activeAt(const std::vector<Item>& items, ProjectTime t)
{
    std::vector<Item> active;
    for (const Item& item : items) {
        if (item.timeRange.contains(t))
            active.push_back(item);
    }
    return active;
}
