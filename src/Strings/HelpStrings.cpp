#include "Strings/StringTable.h"

// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable helpStrings()
{
    static constexpr StringEntry table[] = {
        {"help.close.a11y", "Close Help"},
        {"help.close.a11yHint", "Closes the help and returns to the app."},
        {"help.editing.inspector.body",
         "The tabs across the top of the inspector cover Background, Frame, Cursor, Camera, Captions and "
         "Color. Each tab changes only the selected clip."},
        {"help.editing.inspector.heading", "The inspector"},
        {"help.editing.intro",
         "The editor has three panes: the preview on top, the timeline in the middle and the inspector "
         "on the right."},
        {"help.editing.preview.body",
         "Space plays, J, K and L are the shuttle controls, and the left and right arrow keys step one "
         "frame; hold Shift to step ten frames."},
        {"help.editing.preview.heading", "The preview"},
        {"help.editing.saveTip",
         "Ctrl+S flashes a Saved confirmation, but every edit is already saved automatically as you make "
         "it, so no work is ever at risk."},
        {"help.editing.timeline.body",
         "Each clip lives on a track. Drag clips to move them; Ctrl+K splits at the playhead, Backspace "
         "removes a clip, and I and O set the in and out points. A hidden track's clips are not drawn; a "
         "locked track's clips stay where they are until you unlock it."},
        {"help.editing.timeline.heading", "The timeline"},
        {"help.effects.autoZoom.body",
         "The Auto-Zoom button in the editor toolbar makes Velnor Screen analyze your mouse clicks and "
         "drop cinematic zoom keyframes, typically a 1.8x zoom centered on the cursor with a spring "
         "easing curve. Adjust the sensitivity, zoom level and easing in the inspector."},
        {"help.effects.autoZoom.heading", "Auto-zoom"},
        {"help.effects.backgrounds.body",
         "Pick a gradient preset, a solid color or your own image. The background fills the canvas "
         "around the styled frame and is the first thing your viewers see."},
        {"help.effects.backgrounds.heading", "Backgrounds"},
        {"help.effects.captions.body",
         "Captions are transcribed from the audio by on-device speech recognition, or imported from an "
         "LRC file. While they are transcribed a bar shows how far the work has come; Cancel stops it "
         "and keeps the captions as they were. Double-click a caption in the Captions tab to correct a "
         "misheard word. Word-level highlighting follows the playback in real time."},
        {"help.effects.captions.heading", "Captions"},
        {"help.effects.colorGrading.body",
         "Apply one of the built-in look-up tables (Cinematic Cool, Warm, Teal & Orange, Neutral) or "
         "load your own .cube file. The grade is applied between the source crop and the frame effects."},
        {"help.effects.colorGrading.heading", "Color grading"},
        {"help.effects.intro",
         "Auto-zoom, backgrounds, frames, captions, color grading and transitions turn a raw recording "
         "into a polished video."},
        {"help.exporting.format.body",
         "Ctrl+E opens the export sheet, where you pick a preset (its resolution and frame rate), the "
         "container, the codec (H.264, HEVC, ProRes 422) and whether to include audio. The estimated "
         "file size updates live."},
        {"help.exporting.format.heading", "Format and quality"},
        {"help.exporting.intro", "Ship to MP4, HEVC, or ProRes."},
        {"help.exporting.proresTip",
         "ProRes keeps the full quality for re-editing in DaVinci Resolve, but its files are 5 to 10 "
         "times larger than HEVC."},
        {"help.exporting.share.body",
         "Exports run in the export queue panel. When one is done, its Reveal in File Manager button "
         "opens the folder with the file selected, ready to send on from there."},
        {"help.exporting.share.heading", "Finding your video"},
        {"help.gettingStarted.firstLaunch.body",
         "The first launch shows a 4-step onboarding carousel. Velnor Screen needs the Screen Recording "
         "permission to capture your screen; Microphone and Camera are optional and only needed for "
         "narration or the webcam picture-in-picture."},
        {"help.gettingStarted.firstLaunch.heading", "First launch"},
        {"help.gettingStarted.intro",
         "Velnor Screen records your screen, polishes the result with cinematic auto-zoom and exports it "
         "to MP4, HEVC or ProRes, all in a few clicks."},
        {"help.gettingStarted.shortcutTip", "Press Ctrl+/ at any time to see every keyboard shortcut."},
        {"help.gettingStarted.welcome.body",
         "From the welcome screen you start a new recording, open an existing project or browse your "
         "recent projects. Until you have a recent project it also offers Open Sample Project, a short "
         "project to see what the editor can do."},
        {"help.gettingStarted.welcome.heading", "The welcome screen"},
        {"help.recording.countdown.body",
         "A 3-second countdown leaves you time to switch apps or hide a dock or panel. Recording starts "
         "as it ends, so a word said at that moment is kept. Press Esc during the countdown to cancel "
         "without recording anything."},
        {"help.recording.countdown.heading", "The countdown"},
        {"help.recording.hud.body",
         "While you record, the main window hides and a floating HUD shows the elapsed time and the stop "
         "button. Ctrl+Shift+Alt+R stops the recording from anywhere. The recording ends the moment you "
         "press Stop; on an X server the HUD stays out of the picture of a display recording, and clicks "
         "on it are not recorded. Where it cannot stay out (no Composite extension, or Wayland), the "
         "source picker says so and the HUD shrinks to the time and Stop."},
        {"help.recording.hud.heading", "The floating HUD"},
        {"help.recording.intro",
         "Capture whole displays, single windows or specific apps, optionally with your microphone, "
         "system audio and webcam."},
        {"help.recording.source.body",
         "After New Recording, the source picker shows every available display, window and running app. "
         "Microphone, System Audio and Camera are switched on and off on the same screen."},
        {"help.recording.source.heading", "Picking a source"},
        {"help.recording.zoomTip",
         "Press Super+Shift+Z during a recording to drop a manual zoom keyframe at the cursor, for "
         "hands-free emphasis."},
        {"help.section.editing", "Editing"},
        {"help.section.effects", "Effects"},
        {"help.section.exporting", "Exporting"},
        {"help.section.gettingStarted", "Getting Started"},
        {"help.section.recording", "Recording"},
        {"help.section.troubleshooting", "Troubleshooting"},
        {"help.subtitle", "Guides, shortcuts and fixes for common problems"},
        {"help.title", "Velnor Screen Help"},
        {"help.troubleshooting.autoZoom.body",
         "Auto-zoom needs the mouse clicks captured during a recording. An imported video file has none "
         "to analyze, so drop zoom keyframes by hand in the inspector instead."},
        {"help.troubleshooting.autoZoom.heading", "Auto-zoom does nothing"},
        {"help.troubleshooting.exportFails.body",
         "Quit and reopen the app, then try again with a lower resolution or another codec. If it keeps "
         "failing, report it through the Feedback menu."},
        {"help.troubleshooting.exportFails.heading", "Export crashes or hangs"},
        {"help.troubleshooting.intro", "If something goes wrong, this section is your first stop."},
        {"help.troubleshooting.noAudio.body",
         "System audio is recorded from the sound server's monitor of your default output, and the "
         "microphone is its default input. Check that the right output and input are set as defaults in "
         "your sound settings."},
        {"help.troubleshooting.noAudio.heading", "No audio in the recording"},
        {"help.troubleshooting.recordingFails.body",
         "On X11, recording needs an X11 session whose X server lists the display you want to record: "
         "check that the display appears in the list of xrandr --listmonitors. On a Wayland desktop it "
         "goes through the desktop's screen-sharing portal: check that xdg-desktop-portal and your "
         "desktop's own portal run, and allow the sharing when the desktop asks."},
        {"help.troubleshooting.recordingFails.heading", "Recording fails to start"},
        {"help.troubleshooting.supportTip", "Still stuck? Write to support@tarnwick.tech and we will help you out."},
        {"help.view.showHelpSection", "Show %1 help section"},
    };
    static_assert(isSortedByKey(table));
    return table;
}
