#include "Sounds/SoundEffects.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Settings/UserSettings.h"
#include "Sounds/SoundCues.h"
#include "Support/Log.h"

namespace {
const Log soundEffectsLog{"SoundEffects"};
}

SoundEffects& SoundEffects::shared()
{
    static SoundEffects instance;
    return instance;
}

SoundEffects::SoundEffects(UserSettings* defaults) : defaults_(defaults ? defaults : &UserSettings::shared()) {}
SoundEffects::~SoundEffects() = default;

bool SoundEffects::isEnabled() const
{
    const QString key = QString::fromUtf8(settingsKey.data(), static_cast<qsizetype>(settingsKey.size()));
    return defaults_->boolValue(key).value_or(true);
}

void SoundEffects::playRecordStart()
{
    play(makeSweepBuffer(400.0, 800.0, 0.15));
}

void SoundEffects::playRecordStop()
{
    play(makeSweepBuffer(800.0, 400.0, 0.15));
}

void SoundEffects::playClick()
{
    play(makeClickBuffer());
}

void SoundEffects::playSuccess()
{
    play(makeChordBuffer({523.25, 659.26, 783.99}, 0.3, 0.16));
}

void SoundEffects::playError()
{
    play(makeChordBuffer({440.0, 622.25}, 0.3, 0.18));
}

void SoundEffects::play(std::span<const float> cue)
{
    if (!isEnabled() || cue.empty())
        return;
    AudioPlayer* player = ensureEngine();
    if (!player)
        return;
    if (auto played = player->playInterrupting(cue); !played) {
        soundEffectsLog.info("cue not played: {}", played.error().message);
        player_.reset();   // the next cue reconnects
    }
}

AudioPlayer* SoundEffects::ensureEngine()
{
    if (player_)
        return player_.get();
    auto player = AudioPlayer::open("VelnorScreen interface sounds",
                                    PlaybackFormat{static_cast<int>(kCueSampleRate), 1});
    if (!player) {
        soundEffectsLog.info("interface sounds are off: {}", player.error().message);
        return nullptr;
    }
    player_ = std::move(*player);
    return player_.get();
}
