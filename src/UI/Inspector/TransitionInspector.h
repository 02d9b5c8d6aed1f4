#pragma once

#include "UI/Inspector/InspectorPanel.h"

#include <functional>
#include <utility>
#include <vector>

class FineSlider;
class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;

// The Transition tab: the clip's entry transition. Chips of the sixteen kinds grouped by
// category (the "None" chip drops the transition), its duration on a plain slider and its
// easing in a menu, and a button that plays the transition: from a second before the cut to
// half a second past the transition's end where the editor lends a way to play, else it
// moves the playhead to the clip's start. Duration, easing and preview are disabled while
// the kind is none, the preview also without either action. A clip at the very start of the timeline shows a note: it
// has nothing to transition from. Nothing here records an undo step.
class TransitionInspector final : public InspectorPanel {
public:
    // `onPlay` plays the timeline from one time and stops at the other.
    TransitionInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session,
                        std::function<void(ProjectTime)> onScrubTo,
                        std::function<void(ProjectTime from, ProjectTime until)> onPlay = {});

    void setClip(const Clip& clip) override;

    // The easing menu's items in order: the key of the label and the kind.
    static const std::vector<std::pair<const char*, EasingCurve::Kind>>& easingItems();

    QLabel* note() const { return note_; }
    QAbstractButton* chip(TransitionKind kind) const;
    QLabel* durationReadout() const { return durationReadout_; }
    FineSlider* durationSlider() const { return duration_; }
    QComboBox* easingMenu() const { return easing_; }
    QPushButton* previewButton() const { return preview_; }

private:
    void choose(TransitionKind kind);

    Clip clip_;
    std::function<void(ProjectTime)> onScrubTo_;
    std::function<void(ProjectTime, ProjectTime)> onPlay_;
    QLabel* note_;
    std::vector<std::pair<TransitionKind, QAbstractButton*>> chips_;
    QLabel* durationReadout_;
    FineSlider* duration_;
    QComboBox* easing_;
    QPushButton* preview_;
};
