#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable exportStrings()
{
    static constexpr StringEntry table[] = {
        {"common.close", "Close"},
        {"export.bgExport.body", "Exports run in the background. You can keep editing while the queue works."},
        {"export.bgExport.title", "Background export"},
        {"export.codec", "Codec"},
        {"export.container", "Container"},
        {"export.exportButton", "Export"},
        {"export.exportButton.hint", "Choose where to save the file and add the export to the queue"},
        {"export.includeAudio", "Include audio"},
        {"export.preset.custom", "Project Canvas (%1\u00d7%2, %3 fps)"},
        {"export.preset.gif", "GIF (loop)"},
        {"export.preset.socialSquare", "Social Square (1080\u00d71080)"},
        {"export.preset.socialVertical", "Social Vertical (1080\u00d71920)"},
        {"export.preset.web1080", "Web 1080p (60 fps)"},
        {"export.preset.web4K", "Web 4K (60 fps)"},
        {"export.savePanel.title", "Export Video"},
        {"export.section.extras", "Extras"},
        {"export.section.format", "Format"},
        {"export.section.preset", "Preset"},
        {"export.section.summary", "Summary"},
        {"export.summary.duration", "Duration"},
        {"export.summary.estSize", "Est. size"},
        {"export.summary.fpsValue", "%d fps"},
        {"export.summary.frameRate", "Frame rate"},
        {"export.summary.overlap", "Clips overlap on the timeline: the upper row plays where they do."},
        {"export.summary.resolution", "Resolution"},
        {"export.title", "Export"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
