#pragma once

#include "Document/Uuid.h"
#include "Platform/Media/MediaPlayer.h"
#include "Playback/ClipOnTimeline.h"
#include "Playback/PreviewRenderer.h"
#include "Playback/PreviewSound.h"
#include "UI/Preview/PreviewTransport.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class EditorState;
class PreviewCanvas;
class ProjectBundle;
class QAction;
class QLabel;
class QToolButton;

struct PreviewOptions {
    MonotonicClock clock;   // the players' clock; unset: the steady clock
    PreviewComposers composers = compositorComposers();
    SoundOutputOpener soundOutput;        // where the sound goes; unset: the sound server
    PreviewSoundMixes* soundMixes = nullptr;   // unset: PreviewSoundMixes::shared()
    int playLead = 0;   // the clip player's MediaPlayerOptions::playLead; the editor's: kPreviewPlayLead
};

// Frames in hand before the editor's preview starts to play: at 60 fps a tenth of a second,
// what a decoder held up by a busy machine needs to keep ahead of the picture from the start.
inline constexpr int kPreviewPlayLead = 6;

// The editor's preview pane: the clip under the playhead played by a player of its own (and
// its camera movie by a second, muted one kept within half a second of the first), every
// frame composed with the clip's look by the PreviewRenderer (black on a hidden row, mixed
// over the clip before it within its entry transition); a transport bar in a band below
// the picture, so that nothing drawn at the picture's bottom (a caption) is covered, and ten
// keyboard shortcuts (Space, J, K, L, the arrows with and without Shift, Home, End).
//
// It works in timeline time and plays what the file holds (see stretchAt): from 0 to the
// end of the last clip, a sound's included, the clip whose picture the time map shows under
// the playhead, and black where none shows (before the first picture, between two, after
// the last while a sound plays on), played by a player with no movie whose time is the
// timeline's. Loading a clip puts the player at the clip's source time of the playhead (its
// in point while the playhead lies at or before the clip); the player runs at the clip's
// speed times the transport rate between the clip's in and out points, and each of its
// ticks writes the matching timeline time into the playhead. What is heard is what the
// export writes: the timeline's sound (TimelineSound, each recording's slow part from
// PreviewSoundMixes) from the playhead on, at the transport's rate with the pitch kept,
// through black too. Played forward to the end of a clip or of black, playback goes on in
// what follows and stops at the end of the file. A playhead change from elsewhere seeks the
// players to the playhead's time, playing or not. Leaving the editor pauses and releases
// both players. The players open their movies on a worker: a movie that cannot be opened
// (missing, or not a regular file) shows black, a camera movie that cannot is left out.
class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    using Options = PreviewOptions;
    enum class Shortcut {
        playPause,
        shuttleForward,
        shuttlePause,
        shuttleReverse,
        frameBack,
        frameForward,
        jumpBack,
        jumpForward,
        jumpToStart,
        jumpToEnd,
    };
    static constexpr int kShortcutCount = 10;

    explicit PreviewWidget(EditorState& editor, Options options = {}, QWidget* parent = nullptr);
    ~PreviewWidget() override;

    // The open project, or none; its changes reach the picture at once.
    void setBundle(std::shared_ptr<ProjectBundle> bundle);

    QAction* shortcut(Shortcut which) const { return shortcuts_[static_cast<int>(which)]; }
    QToolButton* skipToStartButton() const { return skipToStart_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* skipToEndButton() const { return skipToEnd_; }
    QLabel* timecode() const { return timecode_; }
    QWidget* transportBar() const { return transportBar_; }
    QWidget* placeholder() const { return placeholder_; }
    PreviewCanvas* canvas() const { return canvas_; }
    PreviewRenderer& renderer() { return renderer_; }

    const TransportState& transport() const { return transport_; }
    const std::optional<Uuid>& loadedClipID() const { return loadedClipID_; }
    // The black loaded in place of a clip: before, between and after the pictures.
    const std::optional<TimelineStretch>& loadedBlack() const { return loadedBlack_; }
    // Null while no clip is loaded.
    const MediaPlayer* player() const { return player_.get(); }
    const MediaPlayer* cameraPlayer() const { return cameraPlayer_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the file holds under the playhead: a clip's picture or black.
    std::optional<TimelineStretch> stretchToShow() const;
    bool holds(const TimelineStretch& stretch) const;
    // Loads what stands under the playhead, when another thing is loaded.
    void loadShown();
    void loadClip(const Uuid& id);
    // Black plays on a player with no movie whose time is the timeline's.
    void loadBlack(const TimelineStretch& stretch);
    // The loaded player's ticks move the playhead, its end plays on.
    void followPlayer();
    // The loaded clip or black has played to its end: on into what follows, else stop.
    void playOnOrStop();
    void releasePlayers();
    // The camera movie could not be opened: the clip plays without it.
    void dropCameraPlayer();
    const Clip* findClip(const std::optional<Uuid>& id) const;
    const Clip* loadedClip() const { return findClip(loadedClipID_); }
    void refresh();
    // Hands the player what the loaded clip sounds like now, when that changed.
    void refreshSound();
    void refreshTransportBar();
    void placeTransportBar();

    void playerTimeChanged(double sourceSeconds);
    void playheadChanged();
    void playStateChanged();
    void projectChanged();
    void applyRate();
    // The players' rate at a source time: the clip's speed there times the shuttle's.
    double rampedRate(const Clip& clip, double sourceSeconds) const;
    void writePlayhead(double timelineSeconds);
    // The player's time at the playhead: the clip's source time, in black the timeline's.
    double playheadSourceTime() const;
    // Moves the playhead on from the black loaded, within the file.
    void moveInBlack(double seconds);
    void seekBoth(double sourceSeconds, SeekTolerance tolerance);

    void togglePlay();
    void shuttleBy(ShuttleKey key);
    void stepFrame(int count);
    void jump(double seconds);
    void goToStart(bool fromButton);
    void goToEnd();

    EditorState& editor_;
    Options options_;
    std::shared_ptr<ProjectBundle> bundle_;
    QMetaObject::Connection projectChanged_;

    std::unique_ptr<MediaPlayer> player_;
    std::unique_ptr<MediaPlayer> cameraPlayer_;
    std::optional<Uuid> loadedClipID_;
    std::optional<TimelineStretch> loadedBlack_;
    // The movies the players were loaded with: a take written into the clip's place changes them.
    std::string loadedMovie_;
    std::optional<std::string> loadedCamera_;
    std::optional<QSize> frameSize_;   // what the renderer wants the main player's pictures at
    std::uint64_t load_ = 0;   // one more with every load: ticks of an earlier one are dropped
    TransportState transport_;
    bool writingPlayhead_ = false;
    PreviewSoundMixes& soundMixes_;
    // What the player was last given to play: the timeline's sound, under the clip's time map.
    struct SoundSetting {
        PreviewTimelineSound sound;
        double timelineStart = 0;
        double sourceIn = 0;
        double speed = 1;
        KeyframeTrack<double> speedRamp;
        friend bool operator==(const SoundSetting&, const SoundSetting&) = default;
    };
    std::optional<SoundSetting> soundSetting_;

    PreviewRenderer renderer_;
    PreviewCanvas* canvas_;
    QWidget* placeholder_;
    QWidget* transportBar_;
    QToolButton* skipToStart_;
    QToolButton* play_;
    QToolButton* skipToEnd_;
    QLabel* timecode_;
    QAction* shortcuts_[kShortcutCount] = {};
};
