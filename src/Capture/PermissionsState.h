#pragma once

// What recording may use: each of the four permissions, compared field by field.
struct PermissionsState {
    enum class Status { unknown, granted, denied, notDetermined };

    Status screenRecording = Status::unknown;
    Status camera = Status::unknown;
    Status microphone = Status::unknown;
    Status accessibility = Status::unknown;
    // The reading found no camera at all (no video capture device), which no setting of
    // the desktop can change; false until a reading says so.
    bool noCameraFound = false;

    bool operator==(const PermissionsState&) const = default;
};
