#pragma once

#include "Network/Route.h"

class AutomationPort;

// The live companion's routes: read the OBS connection and production state, connect and
// disconnect, switch the program scene, lock the cursor-driven switcher, start and stop
// streaming and recording, toggle an input's mute. Commands go to the OBS client and are
// answered at once; what OBS makes of them shows in GET /live/status. Bodies are checked
// (400) before the connection (409).

void handleLiveStatus(AutomationPort& app, const RouteCall& call);      // GET /live/status
void handleLiveScenes(AutomationPort& app, const RouteCall& call);      // GET /live/scenes
void handleLiveConnect(AutomationPort& app, const RouteCall& call);     // POST /live/connect (202)
void handleLiveDisconnect(AutomationPort& app, const RouteCall& call);  // POST /live/disconnect
void handleLiveSetScene(const RouteCall& call);                                  // POST /live/scene {"scene"}
void handleLiveSetLock(const RouteCall& call);                                   // POST /live/lock {"locked"}
// The stream and record routes, with the route's action: "startStream", "stopStream",
// "startRecord" or "stopRecord".
void liveSimpleCommand(const RouteCall& call);
void handleLiveMute(const RouteCall& call);                                      // POST /live/mute {"input"}
