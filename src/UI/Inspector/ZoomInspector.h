#pragma once

#include <optional>
#include <vector>

#include "UI/Inspector/InspectorPanel.h"

#include <cstdint>

class ProjectSession;
class ViewRequests;
class QAbstractButton;
class QComboBox;
class QLabel;

// The Zoom tab: the automatic zoom switch, its level, zoom-in duration and minimum hold
// (undoable slider rows), the composition style, and how many keyframes the clip's zoom
// track holds. It never makes, changes or removes keyframes itself, and leaves the zoom-out
// duration and the generator's other settings alone. When the settings differ from those the
// clip's keyframes were made with (as the panel saw them when it showed the clip, or when
// its keyframes last changed), a note says so beside a button that runs Auto-Zoom again.
class ZoomInspector final : public InspectorPanel {
public:
    // The button asks the editor, through `requests`, to run Auto-Zoom on its selected clip.
    ZoomInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session, ViewRequests& requests);

    void setClip(const Clip& clip) override;

    // The count line: the catalogue's format with the count in it.
    static QString keyframeCountText(std::int64_t count);

    QWidget* rerunNote() const { return rerunNote_; }
    QAbstractButton* rerunButton() const { return rerunButton_; }

private:
    QComboBox* composition_;
    QLabel* keyframeCount_;
    QWidget* rerunNote_ = nullptr;
    QAbstractButton* rerunButton_ = nullptr;
    // The clip shown and the settings its keyframes were made with, as far as the panel knows.
    std::optional<Uuid> shownClip_;
    std::vector<Keyframe<NormalizedRect>> shownKeyframes_;
    AutoZoomConfig madeWith_;
};
