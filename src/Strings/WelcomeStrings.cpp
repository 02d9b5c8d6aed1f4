/*
 * Supplies the English texts of the first-run introduction and the welcome screen, including what
 * they say when the desktop does not allow recording. All of them sit in one constant table, with
 * the "onboarding." keys ahead of the "welcome." ones. The catalogue takes a view of the table at
 * its first lookup and searches it by key after the tables listed before it. No text here has a
 * placeholder, so each can be shown as it is returned.
 */
#include "Strings/StringTable.h"

// The welcome screen and the first-run introduction. "welcome.newRecording" and its hint
// are the editor's.
// The table is local to the function: every area's table file shares a translation unit
// with the others in a unity build.
StringTable welcomeStrings()
{
    // Some texts describe behaviour that is set elsewhere and must be changed by hand along with
    // it: the three-second countdown, which "source.startRecording.hint" in RecordingStrings.cpp
    // also mentions, and the shortcut Ctrl+Shift+Alt+R. Key names do not always match the wording:
    // "onboarding.perm.grant" and "welcome.permissions.openSettings" both read "Check Again". The
    // application's name is written out in several entries, so a new name means editing each of
    // them.
    static constexpr StringEntry table[] = {
        {"onboarding.appName", "Velnor Screen"},
        {"onboarding.brand.body", "Record a display, a window or an app, and let automatic zooms, cursor effects and captions do the polishing. Your recordings stay on your computer."},
        {"onboarding.brand.subtitle", "Screen recordings that look produced"},
        {"onboarding.brand.title", "Welcome to Velnor Screen"},
        {"onboarding.continue", "Continue"},
        {"onboarding.getStarted", "Get Started"},
        {"onboarding.howItWorks.subtitle", "Three steps from your screen to a finished video"},
        {"onboarding.howItWorks.title", "How it works"},
        {"onboarding.perm.camera.subtitle", "Needs a camera this user may open (the \"video\" group)"},
        {"onboarding.perm.camera.title", "Camera"},
        {"onboarding.perm.grant", "Check Again"},
        {"onboarding.perm.granted", "Granted"},
        {"onboarding.perm.mic.subtitle", "Uses the default input; choose one in the sound settings"},
        {"onboarding.perm.mic.title", "Microphone"},
        {"onboarding.perm.notGranted", "Not granted"},
        {"onboarding.perm.screen.subtitle", "Records through the X server of this session"},
        {"onboarding.perm.screen.subtitle.portal", "At each start the desktop asks which screen or window to share"},
        {"onboarding.perm.screen.title", "Screen Recording"},
        {"onboarding.permissions.body", "Velnor Screen records what this desktop lets it open. Each row shows what it found; change the setting named there, then check again."},
        {"onboarding.permissions.title", "What your desktop must allow"},
        {"onboarding.skip", "Skip"},
        {"onboarding.skip.a11y", "Skip introduction"},
        {"onboarding.skip.a11yHint", "Ends the introduction and shows the welcome screen"},
        {"onboarding.step1.subtitle", "A whole display, one window or one app"},
        {"onboarding.step1.title", "Pick a source"},
        {"onboarding.step2.subtitle", "A three-second countdown, then everything is captured"},
        {"onboarding.step2.title", "Record"},
        {"onboarding.step3.subtitle", "Press Ctrl+Shift+Alt+R or Stop; the editor opens with your clip"},
        {"onboarding.step3.title", "Stop and edit"},
        {"onboarding.tryIt.a11y", "Record a short sample of your screen"},
        {"onboarding.tryIt.body", "Make a short sample recording of your screen, without sound, and open it in the editor."},
        {"onboarding.tryIt.recordSample", "Record a Sample"},
        {"onboarding.tryIt.recording", "Starting…"},
        {"onboarding.tryIt.skipExplore", "Skip and explore on my own"},
        {"onboarding.tryIt.skipExplore.a11y", "Skip the sample recording"},
        {"onboarding.tryIt.skipExplore.a11yHint", "Ends the introduction without recording"},
        {"onboarding.tryIt.title", "Try it now"},
        {"onboarding.tryIt.tryAgain", "Try again"},
        {"welcome.brandName", "Velnor Screen"},
        {"welcome.footer.docs", "Documentation"},
        {"welcome.footer.hint", "Opens the page in your web browser"},
        {"welcome.footer.tarnwick", "Tarnwick"},
        {"welcome.footer.tutorial", "Tutorial"},
        {"welcome.openProject", "Open Project"},
        {"welcome.openProject.hint", "Opens a saved Velnor Screen project"},
        {"welcome.permissions.message", "Velnor Screen records through the X server, or on Wayland through the desktop's screen-sharing portal (xdg-desktop-portal). Start an X11 session or the portal, then check again."},
        {"welcome.permissions.openSettings", "Check Again"},
        {"welcome.permissions.openSettings.hint", "Looks again at what this desktop lets Velnor Screen record"},
        {"welcome.permissions.title", "Screen recording is not available"},
        {"welcome.recent.clear", "Clear"},
        {"welcome.recent.clear.hint", "Removes every project from this list; the projects themselves stay on disk"},
        {"welcome.recent.header", "Recent Projects"},
        {"welcome.tagline", "Record your screen, then make it shine."},
    };
    // The dot sorts before letters and digits, so every "onboarding.perm." key stands before
    // "onboarding.permissions.body", and "onboarding.perm.screen.subtitle.portal" follows directly
    // after the key it extends. The check covers this table alone. A key that an earlier table
    // also has, such as one from editorStrings(), would pass here, yet the lookup would return the
    // earlier table's text.
    static_assert(isSortedByKey(table));
    // The span refers to the static array without copying it, so the views handed out by the
    // lookup stay valid for as long as the program runs.
    return table;
}
