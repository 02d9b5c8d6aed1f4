#pragma once

#include "App/AppState.h"
#include "Capture/CaptureEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

// The real display of the test X server chosen for a recording into `recordings`, with the
// permission granted and the two sound switches as given. Callers check HasFatalFailure().
inline void chooseTheDisplay(AppState& state, const std::filesystem::path& recordings, bool microphone, bool systemAudio)
{
    state.setRecordingsRootDirectory(recordings);
    PermissionsState granted;
    granted.screenRecording = PermissionsState::Status::granted;
    state.setPermissions(granted);
    const auto sources = CaptureEngine::discoverSources();
    ASSERT_TRUE(sources) << sources.error().message();
    const auto display = std::find_if(sources->begin(), sources->end(),
                                      [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::display; });
    ASSERT_NE(display, sources->end());
    state.setAvailableSources(*sources);
    state.setSelectedSourceID(display->id);
    state.setIncludesMicrophone(microphone);
    state.setIncludesSystemAudio(systemAudio);
}
