#pragma once

#include "Capture/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"

#include "TestSupport/TempDir.h"

// A new clip's media as a project bundle in a test's folder names them.
inline ClipMediaPaths clipPathsIn(const TempDir& bundle)
{
    return ProjectBundle(bundle.path(), Project{}).newClipMediaPaths(Uuid::random());
}
