#pragma once

#include "Document/Project.h"

#include <cstdint>
#include <string>

// A new project of the current schema: a fresh id, no clips, the default tracks, the
// standard looks and black behind the canvas, created and modified at `now`.
Project makeNewProject(std::string name, Date now, Size canvasSize = Size{1920, 1080}, std::int64_t frameRate = 60);

// A new clip of `project`: the project's four default looks (background, frame, cursor,
// auto-zoom) and every other setting as a new clip starts it: the camera bubble's preset
// (off), a neutral grade, the standard audio mix, the newer effects off, no keyframes,
// overlays, captions or entry transition, at normal speed on track 0 from 0 s.
Clip makeNewClip(const Project& project, Uuid id, std::string name);

// The folder name of a project called `name`: only letters, marks, digits, horizontal
// spaces, tabs, "-" and "_" are kept, every other character is dropped; "Untitled" when
// nothing is left. The result can never name a folder outside the one it is placed in.
std::string projectFolderName(const std::string& name);
