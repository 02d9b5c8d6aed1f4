/*
 * Finds out what recording may use by trying it: the display list or the screen-sharing portal,
 * the camera devices, the microphone and the input tap. refresh() gathers the answers on a pool
 * with a single thread, so readings queue up instead of opening the same devices at once. The two
 * request calls repeat a single test on Qt's global pool and reduce it to yes or no.
 */
#include "Capture/PermissionsManager.h"

#include "Capture/CapturePath.h"
#include "Platform/Audio/AudioCapture.h"
#include "Platform/Camera/CameraDevice.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "Platform/X11/InputEventTap.h"
#include "Platform/X11/ShareableContent.h"

#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Status = PermissionsState::Status;

Status screenRecordingStatus()
{
    // On Wayland the desktop grants each recording through its portal: it must be there.
    if (currentCapturePath() == CapturePath::screenCastPortal) {
        const auto offer = ScreenCastPortal().offer();
        // A portal that answers but offers no kind of source counts as denied.
        return offer && offer->kinds != 0 ? Status::granted : Status::denied;
    }
    const auto content = fetchShareableContent();
    return content && !content->displays.empty() ? Status::granted : Status::denied;
}

// Wayland lets no program follow other programs' input.
Status accessibilityStatus()
{
    if (currentCapturePath() == CapturePath::screenCastPortal)
        return Status::denied;
    return InputEventTap::isAvailable() ? Status::granted : Status::denied;
}

Status cameraStatus()
{
    const std::vector<std::string> devices = videoDevicePaths();
    if (devices.empty())
        return Status::unknown;
    bool refused = false;
    for (const std::string& device : devices) {
        // Opening is the whole test, and the first device that opens settles it.
        const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return Status::granted;
        }
        // Only a refusal for lack of rights counts. If one camera is busy and another refuses this
        // user, the result is denied; if the busy one is alone, it is unknown.
        refused = refused || errno == EACCES || errno == EPERM;
    }
    return refused ? Status::denied : Status::unknown;
}

Status microphoneStatus()
{
    // Really opens the default input, with handlers that drop the sound, and stops it again once
    // the start has succeeded.
    auto capture = AudioCapture::start(AudioInput::microphone, [](std::vector<float>, std::chrono::nanoseconds) {},
                                       [](const std::string&) {});
    if (!capture)
        return Status::denied;
    (*capture)->stop();
    return Status::granted;
}

}   // namespace

PermissionsManager& PermissionsManager::shared()
{
    // Never deleted, so its thread pool is not torn down among the static objects at exit.
    static PermissionsManager* instance = new PermissionsManager();
    return *instance;
}

PermissionsManager::PermissionsManager() { serial_.setMaxThreadCount(1); }

QFuture<PermissionsState> PermissionsManager::refresh()
{
    return QtConcurrent::run(&serial_, [] {
        PermissionsState state;
        state.screenRecording = screenRecordingStatus();
        state.microphone = microphoneStatus();
        state.camera = cameraStatus();
        // Tells a missing camera from one that failed to open for another reason, since both leave
        // the status unknown.
        state.noCameraFound = videoDevicePaths().empty();
        state.accessibility = accessibilityStatus();
        return state;
    });
}

QFuture<bool> PermissionsManager::requestMicrophone()
{
    return QtConcurrent::run([] { return microphoneStatus() == Status::granted; });
}

QFuture<bool> PermissionsManager::requestCamera()
{
    return QtConcurrent::run([] { return cameraStatus() == Status::granted; });
}
