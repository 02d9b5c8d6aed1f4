#pragma once

#include "UI/Inspector/InspectorPanel.h"

class QLabel;

// The Cursor tab: whether the recorded cursor is drawn, its size and smoothing (undoable
// slider rows), and the click ripple and spotlight switches. Every control stays usable
// while the cursor is hidden; the ripple's and spotlight's other settings are left alone.
// A clip whose recording has the pointer in its picture says so in a line under the header.
class CursorInspector final : public InspectorPanel {
public:
    CursorInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);

    void setClip(const Clip& clip) override;

private:
    QLabel* inPictureNote_;
};
