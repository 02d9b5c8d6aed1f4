#pragma once

#include "UI/Inspector/InspectorPanel.h"

// The Frame tab: the margin around the recording, its corner radius and its shadow's
// strength and radius, each an undoable slider row. The chrome, inner border and
// perspective of the same frame are left alone.
class FrameInspector final : public InspectorPanel {
public:
    FrameInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);
};
