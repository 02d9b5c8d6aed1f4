#pragma once

#include "Network/Route.h"

class AutomationPort;

// The routes that work on one clip's zoom track, captions and framing. The two zoom edits
// answer at once; the four analyses answer when their engine has finished, with the count
// it produced, or 400 with the operation's error text.

// POST /project/clip/{id}/zoom-keyframe: a spring-eased keyframe with the clamped rectangle.
void handleAddZoomKeyframe(const RouteCall& call);
// POST /project/clip/{id}/clear-zoom
void handleClearZoom(AutomationPort& app, const RouteCall& call);
// POST /project/clip/{id}/auto-zoom
void handleAutoZoom(AutomationPort& app, const RouteCall& call);
// POST /project/clip/{id}/captions
void handleCaptions(AutomationPort& app, const RouteCall& call);
// POST /project/clip/{id}/remove-silences: optional "threshold" in decibels (-40), "margin"
// in seconds of sound kept beside each silence (the editor's default), "dryRun".
void handleRemoveSilences(const RouteCall& call);
// POST /project/clip/{id}/auto-recompose: optional "targetAspect" (0.5625) and "strategy".
void handleAutoRecompose(const RouteCall& call);
