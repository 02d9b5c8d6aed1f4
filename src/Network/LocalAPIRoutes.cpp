#include "Network/LocalAPIRoutes.h"

#include "Network/ClipEditRoutes.h"
#include "Network/ProjectRoutes.h"
#include "Network/ReadRoutes.h"

namespace {

using Shape = RouteShape;

Route own(std::string_view method, std::string_view path, Route::QueueHandler handler = {},
          std::string_view action = {})
{
    return Route{method, path, Shape::own, std::move(handler), {}, action};
}

Route hop(std::string_view method, std::string_view path, Shape shape, Route::MainThreadHandler handler = {})
{
    return Route{method, path, shape, {}, std::move(handler), {}};
}

} // namespace

const std::vector<Route>& localAPIRoutes()
{
    static const std::vector<Route> routes = {
        own("GET", "/health", handleHealth),
        hop("GET", "/status", Shape::mainThreadHop, handleStatus),
        own("POST", "/project/create", handleProjectCreate),
        own("POST", "/project/open", handleProjectOpen),
        hop("GET", "/project", Shape::mainThreadHop, handleProjectInfo),
        hop("GET", "/project/clips", Shape::mainThreadHop, handleListClips),
        own("GET", "/project/clip/{id}", handleGetClip),
        hop("GET", "/sources", Shape::mainThreadHop),
        own("POST", "/recording/start"),
        hop("POST", "/recording/stop", Shape::mainThreadHop),
        hop("GET", "/recording/output-dir", Shape::mainThreadHop),
        own("POST", "/recording/output-dir"),
        hop("POST", "/project/import/video", Shape::fileLocation, handleImportVideo),
        hop("POST", "/project/import/audio", Shape::fileLocation, handleImportAudio),
        own("POST", "/project/clip/{id}/background", handleSetBackground),
        hop("POST", "/project/clip/{id}/frame", Shape::clipAndBody, handleSetFrame),
        hop("POST", "/project/clip/{id}/color-grade", Shape::clipAndBody, handleSetColorGrade),
        own("POST", "/project/clip/{id}/transition", handleSetTransition),
        own("POST", "/project/clip/{id}/text-overlay", handleAddTextOverlay),
        own("POST", "/project/clip/{id}/speed", handleSetSpeed),
        hop("POST", "/project/clip/{id}/motion-blur", Shape::clipAndBody, handleSetMotionBlur),
        own("POST", "/project/clip/{id}/keystrokes", handleSetKeystrokes),
        own("POST", "/project/clip/{id}/camera-layout", handleSetCameraLayout),
        hop("POST", "/project/export/clipboard", Shape::mainThreadHop),
        own("POST", "/project/clip/{id}/zoom-keyframe"),
        hop("POST", "/project/clip/{id}/clear-zoom", Shape::clipOnly),
        hop("POST", "/project/clip/{id}/perspective", Shape::clipAndBody, handleSetPerspective),
        hop("POST", "/project/clip/{id}/auto-zoom", Shape::clipOnly),
        hop("POST", "/project/clip/{id}/captions", Shape::clipOnly),
        own("POST", "/project/clip/{id}/remove-silences"),
        own("POST", "/project/clip/{id}/auto-recompose"),
        own("POST", "/project/export"),
        hop("GET", "/project/export/status", Shape::mainThreadHop),
        hop("POST", "/window/show", Shape::mainThreadHop),
        hop("GET", "/live/status", Shape::mainThreadHop),
        hop("GET", "/live/scenes", Shape::mainThreadHop),
        hop("POST", "/live/connect", Shape::mainThreadHop),
        hop("POST", "/live/disconnect", Shape::mainThreadHop),
        own("POST", "/live/scene"),
        own("POST", "/live/lock"),
        own("POST", "/live/stream/start", {}, "startStream"),
        own("POST", "/live/stream/stop", {}, "stopStream"),
        own("POST", "/live/record/start", {}, "startRecord"),
        own("POST", "/live/record/stop", {}, "stopRecord"),
        own("POST", "/live/mute"),
    };
    return routes;
}
