#pragma once

#include "Network/Route.h"

#include <filesystem>
#include <optional>

class AutomationPort;

// The export side: queue an export, count the queue's jobs, and offer the newest exported
// movie to other applications through the clipboard.

// POST /project/export: optional "preset", "codec", "outputPath" (strings).
void handleExport(const RouteCall& call);
// GET /project/export/status: pending, running, completed and failed jobs.
void handleExportStatus(AutomationPort& app, const RouteCall& call);
// POST /project/export/clipboard: the body is not read.
void handleExportToClipboard(AutomationPort& app, const RouteCall& call);

// The newest MP4 or MOV file directly in `folder` by modification time; a file the
// exporter is still writing ("velnor-export-<UUID>.<ext>") never counts. A folder that
// cannot be listed holds nothing.
std::optional<std::filesystem::path> newestExportedMovie(const std::filesystem::path& folder);
