/*
 * Holds the built-in help as constant tables of text and turns them into sections on request. Each
 * row pairs a catalogue key with its English wording, the block tables hang off one section table
 * through spans, and makeHelpSections walks that table and sends each text through the lookup it
 * was given. The result owns its strings and no longer refers to the tables. Since the lookup is a
 * parameter, the same tables can be filled from the application's catalogue or from another
 * source.
 */
#include "UI/Sheets/HelpContent.h"

#include "UI/Localization/LocalizedText.h"

#include <span>
#include <string>

namespace {

// Picks which HelpBlock alternative a row turns into. HelpBlock also has Bullets, which has no
// kind here, so a bullet list cannot come from these tables; it would take a new kind, a case in
// block() and a way to hold several items, as a row has a single text.
enum class Kind { heading, paragraph, tip };

// The views point at string literals, which live as long as the program, so a row can be constexpr
// and owns nothing. A view on a temporary string would dangle.
struct BlockText {
    Kind kind;
    std::string_view key;
    // Goes to the lookup as the default beside the key. Changing the wording here changes that
    // default only, not an entry the catalogue holds under the same key.
    std::string_view english;
};

// The blocks are a span, so sections of different lengths share one type, but the array behind it
// has to outlive the row; the namespace-scope tables below do.
struct SectionText {
    std::string_view name;   // "help.section.<name>" is the title's key
    std::string_view icon;
    // Written out in full, unlike the title's key, so renaming a section through its name leaves
    // this key and the block keys as they were.
    std::string_view introKey;
    std::string_view intro;
    std::span<const BlockText> blocks;
};

// Blocks come out in the order written here, so a heading has to stand right before the paragraph
// it introduces; nothing else links the two. This table gives five blocks: two such pairs and a
// closing tip.
constexpr BlockText kGettingStarted[] = {
    {Kind::heading, "help.gettingStarted.firstLaunch.heading", "First launch"},
    {Kind::paragraph, "help.gettingStarted.firstLaunch.body",
     "The first launch shows a 4-step onboarding carousel. Velnor Screen needs the Screen Recording permission to "
     "capture your screen; Microphone and Camera are optional and only needed for narration or the webcam "
     "picture-in-picture."},
    {Kind::heading, "help.gettingStarted.welcome.heading", "The welcome screen"},
    {Kind::paragraph, "help.gettingStarted.welcome.body",
     "From the welcome screen you start a new recording, open an existing project or browse your recent projects. "
     "Until you have a recent project it also offers Open Sample Project, a short project to see what the editor "
     "can do."},
    {Kind::tip, "help.gettingStarted.shortcutTip", "Press Ctrl+/ at any time to see every keyboard shortcut."},
};

// A pair shares its key up to the last part: "help.recording.hud.heading" and
// "help.recording.hud.body" belong together. The code does not check this; each key is looked up
// on its own.
constexpr BlockText kRecording[] = {
    {Kind::heading, "help.recording.source.heading", "Picking a source"},
    {Kind::paragraph, "help.recording.source.body",
     "After New Recording, the source picker shows every available display, window and running app. Microphone, "
     "System Audio and Camera are switched on and off on the same screen."},
    {Kind::heading, "help.recording.countdown.heading", "The countdown"},
    {Kind::paragraph, "help.recording.countdown.body",
     "A 3-second countdown leaves you time to switch apps or hide a dock or panel. Recording starts as it ends, so "
     "a word said at that moment is kept. Press Esc during the countdown to cancel without recording anything."},
    {Kind::heading, "help.recording.hud.heading", "The floating HUD"},
    {Kind::paragraph, "help.recording.hud.body",
     "While you record, the main window hides and a floating HUD shows the elapsed time and the stop button. "
     "Ctrl+Shift+Alt+R stops the recording from anywhere. The recording ends the moment you press Stop; on an X "
     "server the HUD stays out of the picture of a display recording, and clicks on it are not recorded. Where it "
     "cannot stay out (no Composite extension, or Wayland), the source picker says so and the HUD shrinks to the "
     "time and Stop."},
    {Kind::tip, "help.recording.zoomTip",
     "Press Super+Shift+Z during a recording to drop a manual zoom keyframe at the cursor, for hands-free emphasis."},
};

constexpr BlockText kEditing[] = {
    {Kind::heading, "help.editing.timeline.heading", "The timeline"},
    {Kind::paragraph, "help.editing.timeline.body",
     "Each clip lives on a track. Drag clips to move them; Ctrl+K splits at the playhead, Backspace removes a clip, "
     "and I and O set the in and out points. A hidden track's clips are not drawn; a locked track's clips stay where "
     "they are until you unlock it."},
    {Kind::heading, "help.editing.preview.heading", "The preview"},
    {Kind::paragraph, "help.editing.preview.body",
     "Space plays, J, K and L are the shuttle controls, and the left and right arrow keys step one frame; hold Shift "
     "to step ten frames."},
    {Kind::heading, "help.editing.inspector.heading", "The inspector"},
    {Kind::paragraph, "help.editing.inspector.body",
     "The tabs across the top of the inspector cover Background, Frame, Cursor, Camera, Captions and Color. Each tab "
     "changes only the selected clip."},
    {Kind::tip, "help.editing.saveTip",
     "Ctrl+S flashes a Saved confirmation, but every edit is already saved automatically as you make it, so no work "
     "is ever at risk."},
};

constexpr BlockText kEffects[] = {
    {Kind::heading, "help.effects.autoZoom.heading", "Auto-zoom"},
    {Kind::paragraph, "help.effects.autoZoom.body",
     "The Auto-Zoom button in the editor toolbar makes Velnor Screen analyze your mouse clicks and drop cinematic "
     "zoom keyframes, typically a 1.8x zoom centered on the cursor with a spring easing curve. Adjust the "
     "sensitivity, zoom level and easing in the inspector."},
    {Kind::heading, "help.effects.backgrounds.heading", "Backgrounds"},
    {Kind::paragraph, "help.effects.backgrounds.body",
     "Pick a gradient preset, a solid color or your own image. The background fills the canvas around the styled "
     "frame and is the first thing your viewers see."},
    {Kind::heading, "help.effects.captions.heading", "Captions"},
    {Kind::paragraph, "help.effects.captions.body",
     "Captions are transcribed from the audio by on-device speech recognition, or imported from an LRC file. "
     "While they are transcribed a bar shows how far the work has come; Cancel stops it and keeps the captions "
     "as they were. Double-click a caption in the Captions tab to correct a misheard word. Word-level highlighting follows the "
     "playback in real time."},
    {Kind::heading, "help.effects.colorGrading.heading", "Color grading"},
    {Kind::paragraph, "help.effects.colorGrading.body",
     "Apply one of the built-in look-up tables (Cinematic Cool, Warm, Teal & Orange, Neutral) or load your own "
     ".cube file. The grade is applied between the source crop and the frame effects."},
};

// A missing comma between a key and its text would still compile: the two literals would join into
// one long key and the English would be left empty.
constexpr BlockText kExporting[] = {
    {Kind::heading, "help.exporting.format.heading", "Format and quality"},
    {Kind::paragraph, "help.exporting.format.body",
     "Ctrl+E opens the export sheet, where you pick a preset (its resolution and frame rate), the container, the "
     "codec (H.264, HEVC, ProRes 422) and whether to include audio. The estimated file size updates live."},
    {Kind::heading, "help.exporting.share.heading", "Finding your video"},
    {Kind::paragraph, "help.exporting.share.body",
     "Exports run in the export queue panel. When one is done, its Reveal in File Manager button opens "
     "the folder with the file selected, ready to send on from there."},
    {Kind::tip, "help.exporting.proresTip",
     "ProRes keeps the full quality for re-editing in DaVinci Resolve, but its files are 5 to 10 times larger than "
     "HEVC."},
};

// The section part of a key keeps equal topics apart: "help.troubleshooting.autoZoom.heading" and
// "help.effects.autoZoom.heading" are two texts, each with its own wording.
constexpr BlockText kTroubleshooting[] = {
    {Kind::heading, "help.troubleshooting.recordingFails.heading", "Recording fails to start"},
    {Kind::paragraph, "help.troubleshooting.recordingFails.body",
     "On X11, recording needs an X11 session whose X server lists the display you want to record: check "
     "that the display appears in the list of xrandr --listmonitors. On a Wayland desktop it goes through the "
     "desktop's screen-sharing portal: check that xdg-desktop-portal and your desktop's own portal run, and allow "
     "the sharing when the desktop asks."},
    {Kind::heading, "help.troubleshooting.noAudio.heading", "No audio in the recording"},
    {Kind::paragraph, "help.troubleshooting.noAudio.body",
     "System audio is recorded from the sound server's monitor of your default output, and the microphone is its "
     "default input. Check that the right output and input are set as defaults in your sound settings."},
    {Kind::heading, "help.troubleshooting.autoZoom.heading", "Auto-zoom does nothing"},
    {Kind::paragraph, "help.troubleshooting.autoZoom.body",
     "Auto-zoom needs the mouse clicks captured during a recording. An imported video file has none to analyze, so "
     "drop zoom keyframes by hand in the inspector instead."},
    {Kind::heading, "help.troubleshooting.exportFails.heading", "Export crashes or hangs"},
    {Kind::paragraph, "help.troubleshooting.exportFails.body",
     "Quit and reopen the app, then try again with a lower resolution or another codec. If it keeps failing, report "
     "it through the Feedback menu."},
    {Kind::tip, "help.troubleshooting.supportTip",
     "Still stuck? Write to support@tarnwick.tech and we will help you out."},
};

// Row order is the order of the sidebar, and HelpView opens on the first row. The table stands
// after the block tables because its spans are made from them, each taking its length from the
// array, so a block added above needs no change here.
constexpr SectionText kSections[] = {
    {"gettingStarted", "sparkles", "help.gettingStarted.intro",
     "Velnor Screen records your screen, polishes the result with cinematic auto-zoom and exports it to MP4, HEVC or "
     "ProRes, all in a few clicks.",
     kGettingStarted},
    {"recording", "record.circle", "help.recording.intro",
     "Capture whole displays, single windows or specific apps, optionally with your microphone, system audio and "
     "webcam.",
     kRecording},
    {"editing", "scissors", "help.editing.intro",
     "The editor has three panes: the preview on top, the timeline in the middle and the inspector on the right.",
     kEditing},
    {"effects", "wand.and.stars", "help.effects.intro",
     "Auto-zoom, backgrounds, frames, captions, color grading and transitions turn a raw recording into a polished "
     "video.",
     kEffects},
    {"exporting", "square.and.arrow.up", "help.exporting.intro", "Ship to MP4, HEVC, or ProRes.", kExporting},
    {"troubleshooting", "wrench.and.screwdriver", "help.troubleshooting.intro",
     "If something goes wrong, this section is your first stop.", kTroubleshooting},
};

// Looks the text up once, whatever its kind, then wraps it in the alternative that fits. The
// alternatives hold the same single string and differ only in type, which is what the view later
// goes by to choose a widget.
HelpBlock block(const BlockText& text, const HelpTextLookup& lookup)
{
    QString localized = lookup(text.key, text.english);
    switch (text.kind) {
    case Kind::heading: return {HelpBlock::Heading{std::move(localized)}};
    case Kind::paragraph: return {HelpBlock::Paragraph{std::move(localized)}};
    case Kind::tip: return {HelpBlock::Tip{std::move(localized)}};
    }
    // Reached only with a value outside the enumeration, since the cases above all return. The
    // string has not been moved from on this path, so it still shows as a paragraph.
    return {HelpBlock::Paragraph{std::move(localized)}};
}

} // namespace

HelpTextLookup catalogueHelpLookup()
{
    // The missing default is passed on as the one-argument call rather than as an empty default,
    // which keeps the two cases of the lookup apart. The lambda captures nothing, so the returned
    // function can be copied and kept freely.
    return [](std::string_view key, std::optional<std::string_view> englishDefault) {
        return englishDefault ? localizedText(key, *englishDefault) : localizedText(key);
    };
}

// Fills one section per table row, with its title, symbol, intro and then its blocks. The six rows
// hold 41 blocks, so one call makes 53 lookups: 6 titles, 6 intros and the blocks. An empty lookup
// function would throw std::bad_function_call at the first title.
std::vector<HelpSection> makeHelpSections(const HelpTextLookup& lookup)
{
    std::vector<HelpSection> sections;
    sections.reserve(std::size(kSections));
    for (const SectionText& text : kSections) {
        HelpSection section;
        // For the first row the key is "help.section.gettingStarted". It is a temporary string
        // that lives until the call returns, so a lookup may read the view but must not keep it.
        section.title = lookup("help.section." + std::string(text.name), std::nullopt);
        section.icon = std::string(text.icon);
        // Sets the optional for each row of this table, even if the lookup returns an empty
        // string.
        section.intro = lookup(text.introKey, text.intro);
        for (const BlockText& blockText : text.blocks)
            section.blocks.push_back(block(blockText, lookup));
        // Two calls give different identifiers for the same section, so an identifier is good only
        // within the list it came with.
        section.id = Uuid::random();
        sections.push_back(std::move(section));
    }
    return sections;
}
