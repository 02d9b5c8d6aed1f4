#pragma once

#include "Network/Route.h"

// The routes that change one clip of the open project through apiUpdateClip: its looks
// (background, frame, colour grade, motion blur, perspective) and its timing and overlays
// (entry transition, a new text overlay, speed, keystroke badges, camera layout). None is
// an undo step. Wrong JSON types count as absent; numbers are clamped, never refused.

// own shape
void handleSetBackground(const RouteCall& call);
void handleSetTransition(const RouteCall& call);
void handleAddTextOverlay(const RouteCall& call);
void handleSetSpeed(const RouteCall& call);
void handleSetKeystrokes(const RouteCall& call);
void handleSetCameraLayout(const RouteCall& call);

// clip-and-body shape
void handleSetFrame(AutomationPort& app, const RouteCall& call);
void handleSetColorGrade(AutomationPort& app, const RouteCall& call);
void handleSetMotionBlur(AutomationPort& app, const RouteCall& call);
void handleSetPerspective(AutomationPort& app, const RouteCall& call);
