#pragma once

#include "UI/Inspector/InspectorPanel.h"

class QLabel;

// The Audio tab: the system audio and microphone volumes (undoable slider rows up to
// 150 %) and the ducking and noise suppression switches the export's mix reads, each only
// when the recording has the tracks it acts on (all of them when it cannot be read). While the
// preview's cleaned microphone for the clip is still being made, a line under the switches
// says that noise suppression is not heard in the preview yet. A sound clip shows one
// Volume for its own sound and whether it ducks under the voice.
class AudioInspector final : public InspectorPanel {
public:
    AudioInspector(const Clip& clip, ClipUpdate onUpdate, ProjectSession& session);
    void setClip(const Clip& clip) override;
    // A sound clip's rows are not a recording's.
    bool showsRowsOf(const Clip& clip) const override { return clip.isAudioOnly() == clip_.isAudioOnly(); }
    QLabel* previewPendingNote() const { return previewPending_; }

private:
    void refreshPreviewPending();

    ProjectSession& session_;
    Clip clip_;
    QLabel* previewPending_ = nullptr;   // null for a sound clip, which has no microphone
};
