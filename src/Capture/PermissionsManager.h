#pragma once

#include "Capture/PermissionsState.h"

#include <QFuture>
#include <QThreadPool>

// The permissions recording needs, read from what this desktop lets the process open;
// Linux shows no prompts. Screen recording: the X server lists a display. Accessibility
// (the input tap): the X server has RECORD. Camera: a video device opens (denied when the
// devices there refuse this user, unknown when there is none). Microphone: the sound
// server's default input opens.
class PermissionsManager {
public:
    static PermissionsManager& shared();

    // All four states, read on the manager's own worker, one reading at a time. Never fails.
    QFuture<PermissionsState> refresh();

    // Nobody is asked: true when access is possible now.
    static QFuture<bool> requestMicrophone();
    static QFuture<bool> requestCamera();

private:
    PermissionsManager();
    QThreadPool serial_;
};
