#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Brings a list of widgets keyed by name() in line with `names`: a widget whose name stays
// is kept (with whatever state it has, hover for one), a new name gets make(name), and
// the widgets of names that went are deleted.
template <class Widget, class Make>
void followNames(std::vector<Widget*>& widgets, const std::vector<std::string>& names, Make make)
{
    std::vector<Widget*> kept;
    kept.reserve(names.size());
    for (const std::string& name : names) {
        const auto existing = std::find_if(widgets.begin(), widgets.end(),
                                           [&](const Widget* widget) { return widget && widget->name() == name; });
        if (existing != widgets.end())
            kept.push_back(std::exchange(*existing, nullptr));
        else
            kept.push_back(make(name));
    }
    for (Widget* gone : widgets)
        delete gone;
    widgets = std::move(kept);
}
