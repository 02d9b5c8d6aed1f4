/*
 * Builds the table that ties each HTTP method and path to a handler, to the thread that handler
 * starts on and, for edits, to the name of the undo step. own() and hop() fill different handler
 * slots of a Route, and undoable() wraps the result of either. The finished table is built once
 * and handed out by reference; the server core gets a copy of it unless the server's options bring
 * their own.
 */
#include "Network/LocalAPIRoutes.h"

#include "Network/AnalysisRoutes.h"
#include "Network/ClipEditRoutes.h"
#include "Network/ExportRoutes.h"
#include "Network/LiveRoutes.h"
#include "Network/ProjectRoutes.h"
#include "Network/ReadRoutes.h"
#include "Network/RecordingRoutes.h"

namespace {

using Shape = RouteShape;

// For handlers that start on the server's thread and get the call without the port. They can
// refuse a bad body before anything is queued to the main thread, as handleLiveSetLock does.
// `action` tells apart routes that share one handler and is empty for the others.
Route own(std::string_view method, std::string_view path, Route::QueueHandler handler = {},
          std::string_view action = {})
{
    // Filled by position, with the queue handler fourth and the main-thread handler fifth. A
    // change in the order of Route's members must be followed both here and in hop().
    return Route{method, path, Shape::own, std::move(handler), {}, action};
}

// For handlers that run on the main thread. The shape is a parameter because the table uses four
// of them with this builder, and it has to suit the handler it is paired with. The queue slot
// stays empty.
Route hop(std::string_view method, std::string_view path, Shape shape, Route::MainThreadHandler handler = {})
{
    return Route{method, path, shape, {}, std::move(handler), {}};
}

// A route whose change of the project is one undo step, named by the text of `nameKey`: the
// window's name where the route changes what one of its panels or rows does.
Route undoable(std::string_view nameKey, Route route)
{
    // The route comes in by value and goes out changed, so the wrapper fits around own() and hop()
    // alike. A POST to /project/clip/{id}/speed, for example, is named by "undo.changeSpeed".
    route.undoNameKey = nameKey;
    return route;
}

} // namespace

const std::vector<Route>& localAPIRoutes()
{
    // Built on the first call, which C++ makes safe when several threads arrive at once, and
    // constant afterwards. Entries are matched in this order, so a fixed path must stand before a
    // pattern with {id} that would also take it. The last argument of the four liveSimpleCommand
    // entries must equal one of the strings that function compares: a misspelt one still compiles
    // and shows up only as an error answer to a request.
    static const std::vector<Route> routes = {
        own("GET", "/health", handleHealth),
        hop("GET", "/status", Shape::mainThreadHop, handleStatus),
        own("POST", "/project/create", handleProjectCreate),
        own("POST", "/project/open", handleProjectOpen),
        hop("GET", "/project", Shape::mainThreadHop, handleProjectInfo),
        hop("GET", "/project/clips", Shape::mainThreadHop, handleListClips),
        own("GET", "/project/clip/{id}", handleGetClip),
        hop("GET", "/sources", Shape::mainThreadHop, handleListSources),
        own("POST", "/recording/start", handleRecordingStart),
        hop("POST", "/recording/stop", Shape::mainThreadHop, handleRecordingStop),
        hop("GET", "/recording/output-dir", Shape::mainThreadHop, handleGetOutputDir),
        own("POST", "/recording/output-dir", handleSetOutputDir),
        hop("POST", "/project/import/video", Shape::fileLocation, handleImportVideo),
        hop("POST", "/project/import/audio", Shape::fileLocation, handleImportAudio),
        undoable("inspector.tab.background", own("POST", "/project/clip/{id}/background", handleSetBackground)),
        undoable("inspector.tab.frame", hop("POST", "/project/clip/{id}/frame", Shape::clipAndBody, handleSetFrame)),
        undoable("inspector.tab.color", hop("POST", "/project/clip/{id}/color-grade", Shape::clipAndBody, handleSetColorGrade)),
        undoable("inspector.tab.transition", own("POST", "/project/clip/{id}/transition", handleSetTransition)),
        undoable("undo.addTextOverlay", own("POST", "/project/clip/{id}/text-overlay", handleAddTextOverlay)),
        undoable("undo.changeSpeed", own("POST", "/project/clip/{id}/speed", handleSetSpeed)),
        undoable("undo.motionBlur", hop("POST", "/project/clip/{id}/motion-blur", Shape::clipAndBody, handleSetMotionBlur)),
        undoable("undo.keystrokes", own("POST", "/project/clip/{id}/keystrokes", handleSetKeystrokes)),
        undoable("undo.cameraLayout", own("POST", "/project/clip/{id}/camera-layout", handleSetCameraLayout)),
        hop("POST", "/project/export/clipboard", Shape::mainThreadHop, handleExportToClipboard),
        undoable("undo.addZoomKeyframe", own("POST", "/project/clip/{id}/zoom-keyframe", handleAddZoomKeyframe)),
        undoable("undo.clearZoom", hop("POST", "/project/clip/{id}/clear-zoom", Shape::clipOnly, handleClearZoom)),
        undoable("inspector.tab.perspective", hop("POST", "/project/clip/{id}/perspective", Shape::clipAndBody, handleSetPerspective)),
        hop("POST", "/project/clip/{id}/auto-zoom", Shape::clipOnly, handleAutoZoom),
        hop("POST", "/project/clip/{id}/captions", Shape::clipOnly, handleCaptions),
        own("POST", "/project/clip/{id}/remove-silences", handleRemoveSilences),
        own("POST", "/project/clip/{id}/auto-recompose", handleAutoRecompose),
        own("POST", "/project/export", handleExport),
        hop("GET", "/project/export/status", Shape::mainThreadHop, handleExportStatus),
        hop("POST", "/window/show", Shape::mainThreadHop, handleShowWindow),
        hop("GET", "/live/status", Shape::mainThreadHop, handleLiveStatus),
        hop("GET", "/live/scenes", Shape::mainThreadHop, handleLiveScenes),
        hop("POST", "/live/connect", Shape::mainThreadHop, handleLiveConnect),
        hop("POST", "/live/disconnect", Shape::mainThreadHop, handleLiveDisconnect),
        own("POST", "/live/scene", handleLiveSetScene),
        own("POST", "/live/lock", handleLiveSetLock),
        own("POST", "/live/stream/start", liveSimpleCommand, "startStream"),
        own("POST", "/live/stream/stop", liveSimpleCommand, "stopStream"),
        own("POST", "/live/record/start", liveSimpleCommand, "startRecord"),
        own("POST", "/live/record/stop", liveSimpleCommand, "stopRecord"),
        own("POST", "/live/mute", handleLiveMute),
    };
    return routes;
}
