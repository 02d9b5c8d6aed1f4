#pragma once

#include "Network/Route.h"

// Creating and opening projects, and importing files into the open one.
void handleProjectCreate(const RouteCall& call);                                   // own
void handleProjectOpen(const RouteCall& call);                                     // own
void handleImportVideo(AutomationPort& app, const RouteCall& call);        // file location
void handleImportAudio(AutomationPort& app, const RouteCall& call);        // file location
