#include "Sounds/SoundEffects.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Settings/UserSettings.h"
#include "Sounds/SoundCues.h"
#include "Support/Log.h"

#include <QPromise>

#include <chrono>
#include <thread>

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

QFuture<void> SoundEffects::playRecordStart()
{
    const std::vector<float> cue = makeSweepBuffer(400.0, 800.0, 0.15);
    const std::shared_ptr<AudioPlayer> player = play(cue);
    if (!player)
        return QtFuture::makeReadyFuture();
    // Everything written is played out now, and the server says when it has been.
    player->playQueued();
    const double seconds = static_cast<double>(cue.size()) / kCueSampleRate;
    auto heard = std::make_shared<QPromise<void>>();
    heard->start();
    QFuture<void> future = heard->future();
    // A server that never answers holds nobody up for long.
    std::thread([player, seconds, heard] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 2.0);
        while (player->playedSeconds() < seconds && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        heard->finish();
    }).detach();
    return future;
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

std::shared_ptr<AudioPlayer> SoundEffects::play(std::span<const float> cue)
{
    if (!isEnabled() || cue.empty())
        return nullptr;
    if (!ensureEngine())
        return nullptr;
    if (auto played = player_->playInterrupting(cue); !played) {
        soundEffectsLog.info("cue not played: {}", played.error().message);
        player_.reset();   // the next cue reconnects
        return nullptr;
    }
    return player_;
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
