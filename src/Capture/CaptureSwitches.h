#pragma once

// Which sound a recording takes besides the screen: one value, so a call never mixes up
// two loose switches.
struct CaptureSwitches {
    bool includesMicrophone = false;
    bool includesSystemAudio = false;

    bool anySound() const { return includesMicrophone || includesSystemAudio; }
    bool operator==(const CaptureSwitches&) const = default;
};
