#pragma once

#include "Network/Route.h"

class AutomationPort;

// The five GET routes that only look: whether the server is up, what the application is
// doing, the open project, its clips, and one clip. None changes anything.

// GET /health, on the server's thread: service, version, port and uptime.
void handleHealth(const RouteCall& call);
// GET /status: the screen, the busy flags, and the project's name, path and clip count when one is open.
void handleStatus(AutomationPort& app, const RouteCall& call);
// GET /project: the project with its clip summaries and tracks; 404 without a project.
void handleProjectInfo(AutomationPort& app, const RouteCall& call);
// GET /project/clips: {"clips": [summaries]}; 404 without a project.
void handleListClips(AutomationPort& app, const RouteCall& call);
// GET /project/clip/{id}: the identifier is checked on the server's thread (400 before
// anything else), then the clip's detail; 404 without a project or without that clip.
void handleGetClip(const RouteCall& call);
