/*
 * Supplies the English texts of the editor's guided tour: a title and a body for each tip, and the
 * labels of its buttons. The table is constant, and the catalogue finds entries by key, so the
 * order here says nothing about the order of the tips.
 */
#include "Strings/StringTable.h"

namespace {
// Long bodies are split into adjacent literals that the compiler joins without a separator, so the
// space at the end of the first piece has to stay. In "Tip %1 of %2" the position comes first: 2
// and 5 give "Tip 2 of 5".
constexpr StringEntry kTutorialTable[] = {
    {"tutorial.autoZoom.body", "Select a clip and press Auto-Zoom: the camera follows your clicks and typing, and you "
                               "can adjust every zoom afterwards on the timeline."},
    {"tutorial.autoZoom.title", "Zoom in automatically"},
    {"tutorial.exportButton.body", "When your video is ready, export it as MP4, MOV or GIF. Exports run in the "
                                   "background, so you can keep editing."},
    {"tutorial.exportButton.title", "Share your video"},
    {"tutorial.finish.a11y", "Finish tour"},
    {"tutorial.finish.a11yHint", "Closes the tour; it will not be shown again"},
    {"tutorial.gotIt", "Got it"},
    {"tutorial.importMedia.body", "Add video or audio files to your project here, or drop them anywhere on the editor."},
    {"tutorial.importMedia.title", "Bring in your media"},
    {"tutorial.inspectorTabs.body", "Style the selected clip here: background, cursor, camera, captions and more."},
    {"tutorial.inspectorTabs.title", "Make it look great"},
    {"tutorial.next", "Next"},
    {"tutorial.nextTip.a11y", "Next tip"},
    {"tutorial.nextTip.a11yHint", "Shows the next tip of the tour"},
    {"tutorial.overlay.tip", "Tip %1 of %2"},
    {"tutorial.skipTour", "Skip tour"},
    {"tutorial.skipTour.a11y", "Skip tour"},
    {"tutorial.skipTour.a11yHint", "Closes the tour; it will not be shown again"},
    {"tutorial.timelineClip.body", "Click a clip to select it, drag it to move it, and drag its edges to trim. Press "
                                   "I and O to set the in and out points at the playhead."},
    {"tutorial.timelineClip.title", "Arrange your clips"},
};
// "tutorial.next" comes before "tutorial.nextTip.a11y", and "tutorial.skipTour.a11y" before
// "tutorial.skipTour.a11yHint", since a key that begins another sorts first.
static_assert(isSortedByKey(kTutorialTable));
}

StringTable tutorialStrings() { return kTutorialTable; }
