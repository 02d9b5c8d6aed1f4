#pragma once

// The bundle names a new recording's files (ProjectBundle::newClipMediaPaths); capture
// only writes there. One definition, kept with the bundle.
#include "Document/ClipMediaPaths.h"
