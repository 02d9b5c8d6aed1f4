#pragma once

#include <span>
#include <string_view>

struct Clip;

// A closed range of numbers.
struct LimitRange {
    double lower = 0;
    double upper = 1;

    friend bool operator==(const LimitRange&, const LimitRange&) = default;
};

// The limits of one number a user sets on a clip. `accepted` is what the project file, the
// automation routes and the assistant's tools keep: a value beyond it is kept at its nearer
// end, and one that is no finite number at all (NaN, an infinity) as `standard`. `offered`
// is the part of it the inspector's slider spans; it may be narrower, and a stored value
// outside it is shown as it is and kept until the user moves that slider.
struct SettingLimit {
    LimitRange accepted;
    LimitRange offered;
    double standard = 0;

    constexpr SettingLimit(LimitRange accepted_, double standard_)
        : accepted(accepted_), offered(accepted_), standard(standard_) {}
    constexpr SettingLimit(LimitRange accepted_, LimitRange offered_, double standard_)
        : accepted(accepted_), offered(offered_), standard(standard_) {}

    double clamped(double value) const;
};

// One table for every door that writes these numbers: the project reader, the inspector's
// rows, the automation routes and the assistant's tools all read their limits here, so a
// value set through one door is the value every other shows.
namespace SettingLimits {

// The blurred picture behind the recording.
inline constexpr SettingLimit blurRadius{{10, 160}, 30};

// The frame around the recording.
inline constexpr SettingLimit padding{{0, 0.3}, {0, 0.25}, 0.08};
inline constexpr SettingLimit cornerRadius{{0, 100}, {0, 64}, 16};
inline constexpr SettingLimit shadowStrength{{0, 1}, 0.45};
inline constexpr SettingLimit shadowRadius{{0, 120}, 60};

// The colour grade.
inline constexpr SettingLimit exposure{{-2, 2}, 0};
inline constexpr SettingLimit contrast{{0, 2}, 1};
inline constexpr SettingLimit saturation{{0, 2}, 1};
inline constexpr SettingLimit gradeBalance{{-1, 1}, 0};   // vibrance, temperature, tint, highlights, shadows

// Motion blur's three strengths, the 3D tilt.
inline constexpr SettingLimit motionBlurStrength{{0, 1}, 0};
inline constexpr SettingLimit tilt{{-1, 1}, 0};
inline constexpr SettingLimit depth{{0, 1}, 0.35};

// Timing.
inline constexpr SettingLimit speed{{0.1, 16}, {0.25, 4}, 1};
inline constexpr SettingLimit transitionDuration{{0.1, 3}, {0.1, 2}, 0.5};

// A recording's system audio and microphone, and a sound clip's one sound: linear gains.
inline constexpr SettingLimit volume{{0, 1.5}, 1};

} // namespace SettingLimits

// A number of a clip that the table limits: its name, its limits and where the clip keeps it.
struct ClipSetting {
    std::string_view name;
    const SettingLimit& limit;
    double& (*field)(Clip&);
};

// Every number of a clip that the table limits, the transition's duration aside (a clip
// may have no transition).
std::span<const ClipSetting> clipSettings();

// Brings every limited number of the clip within its accepted range, as the project reader
// does with each clip it reads.
void keepWithinLimits(Clip& clip);
