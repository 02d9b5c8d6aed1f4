#pragma once

#include <QFuture>

#include <memory>
#include <span>
#include <string_view>

class AudioPlayer;
class UserSettings;

// Short synthesized interface cues played on the sound server's default output. One
// instance lives as long as the application; it is used from the main thread only.
// A cue never fails visibly: without a sound server it stays silent and logs one line,
// and the next cue tries to connect again.
class SoundEffects {
public:
    static SoundEffects& shared();

    // Reads its switch from the given settings (the shared ones by default).
    explicit SoundEffects(UserSettings* defaults = nullptr);
    ~SoundEffects();
    SoundEffects(const SoundEffects&) = delete;
    SoundEffects& operator=(const SoundEffects&) = delete;

    // The user default's key; an absent value means on.
    static constexpr std::string_view settingsKey = "velnor.screen.soundEffectsEnabled";
    bool isEnabled() const;

    // True once a cue has opened the playback stream (it then stays open).
    bool hasEngine() const { return player_ != nullptr; }

    // Each cue cuts off one that is still sounding.
    // The start cue's future completes once the cue has been heard whole (at once when none
    // plays), so that a recording can begin after it and never hold it.
    QFuture<void> playRecordStart();
    void playRecordStop();
    void playClick();
    void playSuccess();
    void playError();

private:
    // The player the cue went to, none when it was not played.
    std::shared_ptr<AudioPlayer> play(std::span<const float> cue);
    AudioPlayer* ensureEngine();

    UserSettings* defaults_;
    std::shared_ptr<AudioPlayer> player_;
};
