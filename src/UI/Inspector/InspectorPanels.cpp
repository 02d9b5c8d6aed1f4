/*
 * Maps a tab to a newly made panel and passes it that tab's selection of the session, the view
 * requests, parts of the playhead or the whole app state. One call makes one panel and keeps no
 * record of it, so a caller that wants a panel's view state to last has to hold on to the panel
 * and refresh it through setClip().
 */
#include "UI/Inspector/InspectorPanels.h"

#include "App/AppState.h"
#include "Support/ResourceFolder.h"

#include "UI/Inspector/AudioInspector.h"
#include "UI/Inspector/BackgroundInspector.h"
#include "UI/Inspector/CameraInspector.h"
#include "UI/Inspector/CaptionsInspector.h"
#include "UI/Inspector/ColorGradeInspector.h"
#include "UI/Inspector/CursorInspector.h"
#include "UI/Inspector/FrameInspector.h"
#include "UI/Inspector/KeyframeInspector.h"
#include "UI/Inspector/ImageOverlayInspector.h"
#include "UI/Inspector/PerspectiveInspector.h"
#include "UI/Inspector/SpeedInspector.h"
#include "UI/Inspector/TextOverlayInspector.h"
#include "UI/Inspector/TransitionInspector.h"
#include "UI/Inspector/ZoomInspector.h"

// The panel comes from a plain new and no parent is passed to it, so the caller has to place it in
// a widget tree or delete it.
InspectorPanel* makeInspectorPanel(InspectorTab tab, const Clip& clip, ClipUpdate onUpdate, AppState& appState,
                                   ViewRequests& requests, const InspectorPlayhead& playhead)
{
    // Just one case runs per call, so onUpdate can be moved in each of them. There is no default,
    // which lets a compiler warn when a new tab has no case.
    switch (tab) {
    case InspectorTab::frame: return new FrameInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::cursor: return new CursorInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::zoom: return new ZoomInspector(clip, std::move(onUpdate), appState.session(), requests);
    case InspectorTab::camera: return new CameraInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::text: return new TextOverlayInspector(clip, std::move(onUpdate), playhead.time);
    case InspectorTab::perspective: return new PerspectiveInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::audio: return new AudioInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::background: return new BackgroundInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::speed: return new SpeedInspector(clip, std::move(onUpdate), appState.session());
    case InspectorTab::transition: return new TransitionInspector(clip, std::move(onUpdate), appState.session(), playhead.scrubTo, playhead.play);
    case InspectorTab::keyframes: return new KeyframeInspector(clip, std::move(onUpdate), playhead.time);
    case InspectorTab::color: {
        // With an empty path in the environment the panel gets resourceFolder() instead.
        const std::filesystem::path& resources = appState.environment().resources;
        return new ColorGradeInspector(clip, std::move(onUpdate), appState.session(), resources.empty() ? resourceFolder() : resources);
    }
    case InspectorTab::stickers: return new ImageOverlayInspector(clip, std::move(onUpdate), appState.session(), playhead.time,
                                                                appState.environment().defaults);
    case InspectorTab::captions: {
        return new CaptionsInspector(clip, std::move(onUpdate), appState);
    }
    }
    // Reached only by a value that matches no case, such as a number cast to InspectorTab, so
    // callers must be ready for null.
    return nullptr;   // not a tab
}
