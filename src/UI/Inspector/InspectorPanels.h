#pragma once

#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/InspectorTab.h"

class AppState;

// The panel of `tab` for `clip`, writing through `onUpdate`; nullptr for a tab whose panel
// is not built yet.
InspectorPanel* makeInspectorPanel(InspectorTab tab, const Clip& clip, ClipUpdate onUpdate, AppState& appState);
