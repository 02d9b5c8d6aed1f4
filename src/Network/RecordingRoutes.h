#pragma once

#include "Network/Route.h"

class AutomationPort;

// The recorder's routes: list the capture sources, start a recording of a chosen source
// without the countdown, stop it, read and change the recordings folder, and bring the
// main window forward.

// GET /sources
void handleListSources(AutomationPort& app, const RouteCall& call);
// POST /recording/start: every body key optional; answers one second after the start.
void handleRecordingStart(const RouteCall& call);
// POST /recording/stop: answers once the stop has finished, with the last clip.
void handleRecordingStop(AutomationPort& app, const RouteCall& call);
// GET /recording/output-dir
void handleGetOutputDir(AutomationPort& app, const RouteCall& call);
// POST /recording/output-dir: the folder from "outputDir", "path" or "outputDirectory".
void handleSetOutputDir(const RouteCall& call);
// POST /window/show
void handleShowWindow(AutomationPort& app, const RouteCall& call);
