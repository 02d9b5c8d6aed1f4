#include "Capture/PermissionsManager.h"
#include "Platform/Camera/CameraDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Status = PermissionsState::Status;

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// With no video device at all the camera can be neither granted nor refused.
Status expectedCamera() { return videoDevicePaths().empty() ? Status::unknown : Status::granted; }

}   // namespace

// Each state follows from what this process can open on the test desktop.
TEST(PermissionsManager, ReadsEachStateFromWhatCanBeOpened)
{
    struct Case {
        const char* name;
        const char* variable;
        std::optional<std::string> value;
        PermissionsState expected;
    };
    const Case cases[] = {
        {"desktop with a sound server", "VELNOR_UNUSED", std::nullopt,
         {Status::granted, expectedCamera(), Status::granted, Status::granted}},
        {"no X server", "DISPLAY", std::nullopt, {Status::denied, expectedCamera(), Status::granted, Status::denied}},
        {"no sound server", "PULSE_SERVER", "unix:/nonexistent/native",
         {Status::granted, expectedCamera(), Status::denied, Status::granted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment(c.variable, c.value);
        QFuture<PermissionsState> reading = PermissionsManager::shared().refresh();
        reading.waitForFinished();
        const PermissionsState state = reading.result();
        EXPECT_EQ(state.screenRecording, c.expected.screenRecording);
        EXPECT_EQ(state.camera, c.expected.camera);
        EXPECT_EQ(state.microphone, c.expected.microphone);
        EXPECT_EQ(state.accessibility, c.expected.accessibility);
        // On a machine without a camera (as the test machines are) the reading says so.
        EXPECT_EQ(state.noCameraFound, videoDevicePaths().empty());
    }
}

// Without prompts a request answers whether access is possible now.
TEST(PermissionsManager, RequestsAnswerWithoutAsking)
{
    auto microphone = PermissionsManager::requestMicrophone();
    microphone.waitForFinished();
    EXPECT_TRUE(microphone.result());
    {
        ScopedEnvironment noServer("PULSE_SERVER", "unix:/nonexistent/native");
        auto refused = PermissionsManager::requestMicrophone();
        refused.waitForFinished();
        EXPECT_FALSE(refused.result());
    }
    auto camera = PermissionsManager::requestCamera();
    camera.waitForFinished();
    EXPECT_EQ(camera.result(), expectedCamera() == Status::granted);
}
