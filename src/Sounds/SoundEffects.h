#pragma once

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
    void playRecordStart();
    void playRecordStop();
    void playClick();
    void playSuccess();
    void playError();

private:
    void play(std::span<const float> cue);
    AudioPlayer* ensureEngine();

    UserSettings* defaults_;
    std::unique_ptr<AudioPlayer> player_;
};
