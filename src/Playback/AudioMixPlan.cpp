/*
 * Turns volume settings and speech segments into volume commands per track, and turns commands
 * into a gain curve that can be sampled at any time. planAudioMix() gives each track an initial
 * set at 0 and appends the ducking commands to the system audio; GainEnvelope::fromCommands() then
 * flattens such a list into points, and gainAt() interpolates between them. Everything here is a
 * pure calculation without shared state.
 */
#include "Playback/AudioMixPlan.h"

#include <algorithm>
#include <cmath>

namespace {

// Every command time is a media time of timescale 600.
double onGrid(double seconds) { return std::round(seconds * 600.0) / 600.0; }

constexpr float kDuckedFactor = 0.25f;
constexpr double kAttack = 0.1;
constexpr double kRelease = 0.1;

VolumeCommand setAt(float volume, double at) { return {VolumeCommand::Kind::set, volume, volume, onGrid(at), 0}; }

VolumeCommand ramp(float from, float to, double start, double duration)
{
    // Start and duration are rounded separately, so the ramp's end can lie up to one grid step
    // from the unrounded end.
    return {VolumeCommand::Kind::ramp, from, to, onGrid(start), onGrid(duration)};
}

} // namespace

GainEnvelope GainEnvelope::fromCommands(const std::vector<VolumeCommand>& commands)
{
    GainEnvelope envelope;
    float current = 1;
    for (const VolumeCommand& command : commands) {
        // Pins the old gain up to this command's start; without it the curve would slope from the
        // previous point. A set to 1 at 0 and a ramp 1 to 0.25 at 1.9 for 0.1 give (0, 1), (0, 1),
        // (1.9, 1), (1.9, 1), (2.0, 0.25).
        envelope.points_.push_back({command.start, current});
        if (command.kind == VolumeCommand::Kind::set) {
            envelope.points_.push_back({command.start, command.to});
        } else {
            envelope.points_.push_back({command.start, command.from});
            envelope.points_.push_back({command.start + command.duration, command.to});
        }
        current = command.to;
    }
    return envelope;
}

float GainEnvelope::gainAt(double seconds) const
{
    if (points_.empty())
        return 1;
    // Finds the first point strictly later than `seconds`, so among points sharing a time the last
    // becomes `a`, and `b.time - a.time` below cannot be zero. The search relies on points in
    // rising time.
    const auto after = std::upper_bound(points_.begin(), points_.end(), seconds,
                                        [](double t, const Point& p) { return t < p.time; });
    if (after == points_.begin())
        return points_.front().gain;
    if (after == points_.end())
        return points_.back().gain;
    const Point& a = *(after - 1);
    const Point& b = *after;
    const double t = (seconds - a.time) / (b.time - a.time);
    return static_cast<float>(a.gain + (b.gain - a.gain) * t);
}

float mixVolume(double volume)
{
    // Tested first because clamping would let a NaN through.
    if (!std::isfinite(volume))
        return 1;
    return static_cast<float>(std::clamp(volume, 0.0, kLoudestMixVolume));
}

// With volume 1, a segment from 2 to 5 and a duration of 10, this gives a ramp 1 to 0.25 from 1.9,
// a hold at 0.25 from 2 for 3 s, and a ramp back to 1 from 5 to 5.1.
std::vector<VolumeCommand> duckingCommands(float volume, const std::vector<VoiceActivitySegment>& segments,
                                           double duration)
{
    std::vector<VolumeCommand> commands;
    const float ducked = volume * kDuckedFactor;
    for (const VoiceActivitySegment& segment : segments) {
        if (!(segment.start < segment.end))
            continue;
        const double s = std::max(std::min(segment.start.seconds, duration), 0.0);
        const double e = std::max(std::min(segment.end.seconds, duration), 0.0);
        // A segment wholly past the end has both bounds clamped to `duration` and drops out here.
        if (!(e > s))
            continue;
        const double attackStart = std::max(s - kAttack, 0.0);
        // Speech at 0 leaves no room for a ramp, so the gain jumps; speech at 0.04 gets a ramp of
        // 0.04 s.
        if (s - attackStart > 0)
            commands.push_back(ramp(volume, ducked, attackStart, s - attackStart));
        else
            commands.push_back(setAt(ducked, s));
        commands.push_back(ramp(ducked, ducked, s, e - s));
        const double releaseEnd = std::min(e + kRelease, duration);
        if (releaseEnd - e > 0)
            commands.push_back(ramp(ducked, volume, e, releaseEnd - e));
    }
    return commands;
}

AudioMixPlan planAudioMix(const AudioConfig& audio, const AudioTrackRoles& roles, bool cleanedMicrophone,
                          const std::optional<std::vector<VoiceActivitySegment>>& speech, double duration)
{
    std::vector<int> ordinals = roles.further;
    for (const std::optional<int>& role : {roles.systemAudio, roles.microphone})
        if (role)
            ordinals.push_back(*role);
    std::sort(ordinals.begin(), ordinals.end());
    AudioMixPlan plan;
    for (int ordinal : ordinals) {
        // An absent role never equals an ordinal, so a track without a role counts as neither.
        const bool system = ordinal == roles.systemAudio;
        const bool microphone = ordinal == roles.microphone;
        const float volume = mixVolume(system ? audio.systemAudioVolume : audio.micVolume);
        AudioTrackMix track{ordinal, microphone && cleanedMicrophone, {setAt(volume, 0)}};
        if (system && speech) {
            const auto ducking = duckingCommands(volume, *speech, duration);
            track.commands.insert(track.commands.end(), ducking.begin(), ducking.end());
        }
        plan.tracks.push_back(std::move(track));
    }
    return plan;
}

GainEnvelope duckingUnderVoice(const std::vector<VoiceActivitySegment>& voice, double duration)
{
    // Base volume 1 makes the result a plain factor for the clip's own gain.
    std::vector<VolumeCommand> commands{setAt(1, 0)};
    const auto ducking = duckingCommands(1, voice, duration);
    commands.insert(commands.end(), ducking.begin(), ducking.end());
    return GainEnvelope::fromCommands(commands);
}
