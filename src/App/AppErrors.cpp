/*
 * Builds the alerts shown to the user, pairing a title and a message with recovery buttons.
 * RecoveryActions makes the single buttons and AppErrors combines them, in the order in which they
 * appear. A button that acts on the root state goes through onState(), while the others own copies
 * of the path, URL or program they need, so an alert can safely wait longer than the call that
 * raised it.
 */
#include "App/AppErrors.h"

#include "App/AppState.h"
#include "App/RevealInFileManager.h"
#include "Strings/StringCatalog.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Copies the catalog's text into a string that the alert can own.
std::string text(std::string_view key) { return std::string(localizedString(key)); }

// A handler that runs `action` on the root state while it exists.
std::function<void()> onState(AppState& state, std::function<void(AppState&)> action)
{
    // QPointer turns null once the state is destroyed, so a button pressed late does nothing. The
    // test and the call are not one atomic step, which is why the handler has to run on the main
    // thread.
    return [weak = QPointer<AppState>(&state), action = std::move(action)] {
        if (weak)
            action(*weak);
    };
}

void showSourcePicker(AppState& state) { state.setScreen(AppScreen::sourcePicker); }

} // namespace

namespace RecoveryActions {

// `retry` receives the state as its argument; it should not capture a reference to it, which would
// bypass the weak pointer.
AppError::RecoveryAction tryAgain(AppState& state, std::function<void(AppState&)> retry)
{
    return {text("app.error.recovery.tryAgain"), onState(state, std::move(retry))};
}

// Does the same as pickSource() under another label: this one replaces a source, the other chooses
// a first one.
AppError::RecoveryAction changeSource(AppState& state)
{
    return {text("app.error.recovery.changeSource"), onState(state, showSourcePicker)};
}

AppError::RecoveryAction pickSource(AppState& state)
{
    return {text("app.error.recovery.pickSource"), onState(state, showSourcePicker)};
}

AppError::RecoveryAction openSystemSettings(SettingsProgram program)
{
    return {text("app.error.recovery.openSystemSettings"), [program = std::move(program)] { program.start(); }};
}

AppError::RecoveryAction revealRecording(std::filesystem::path mediaFolder)
{
    return {text("app.error.recovery.revealRecording"),
            [mediaFolder = std::move(mediaFolder)] { revealInFileManager(mediaFolder); }};
}

AppError::RecoveryAction browse(AppState& state)
{
    return {text("app.error.recovery.browse"), onState(state, [](AppState& s) { s.openProject(); })};
}

AppError::RecoveryAction openInFileManager(std::filesystem::path item)
{
    return {text("app.error.recovery.openInFileManager"), [item = std::move(item)] { revealInFileManager(item); }};
}

// `soundStart` is kept so that a replacement sound lands at the time first asked for; for video it
// is unused.
AppError::RecoveryAction chooseDifferentFile(AppState& state, MediaKind kind, ProjectTime soundStart)
{
    return {text("app.error.recovery.chooseDifferentFile"), onState(state, [kind, soundStart](AppState& s) {
                if (kind == MediaKind::audio)
                    s.presentImportAudioPanel(soundStart);
                else
                    s.presentImportVideoPanel();
            })};
}

AppError::RecoveryAction revealImportedFile(QUrl file)
{
    return {text("app.error.recovery.revealInFileManager"), [file = std::move(file)] {
                // A location that is not a local file has nothing to show.
                if (file.isLocalFile())
                    revealInFileManager(file.toLocalFile().toStdString());
            }};
}

} // namespace RecoveryActions

namespace AppErrors {

// Guesses from the wording whether a failure is about permissions, ignoring case: "Access DENIED"
// becomes "access denied", which contains "denied", so the answer is true. Parts of words count
// too, as in "permissions".
bool mentionsPermission(std::string_view description)
{
    std::string lower(description);
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which bytes of UTF-8 text can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Must be lower case, since they are sought in the lowered text.
    constexpr std::array kWords{"permission", "denied", "not authorized", "tcc"};
    return std::any_of(kWords.begin(), kWords.end(),
                       [&lower](const char* word) { return lower.find(word) != std::string::npos; });
}

AppError noSource(AppState& state)
{
    return AppError::make(text("app.error.noSource.title"), text("app.error.noSource.message"),
                          {RecoveryActions::pickSource(state)});
}

// Trying again and changing the source are always offered. The settings button comes third, and
// only when a settings program was found and the description speaks of permissions.
AppError startRecording(const std::string& description, AppState& state, std::function<void(AppState&)> retry,
                        const std::optional<SettingsProgram>& settings)
{
    std::vector<AppError::RecoveryAction> actions{RecoveryActions::tryAgain(state, std::move(retry)),
                                                  RecoveryActions::changeSource(state)};
    if (settings && mentionsPermission(description))
        actions.push_back(RecoveryActions::openSystemSettings(*settings));
    return AppError::make(text("app.error.startRecording"), description, std::move(actions));
}

AppError recordingFailed(AppState& state, std::function<void(AppState&)> retry)
{
    return AppError::make(text("app.error.recordingFailed.title"), text("app.error.recordingFailed.message"),
                          {RecoveryActions::tryAgain(state, std::move(retry))});
}

// Without a media folder the alert has no recovery action, as there is nothing to reveal.
AppError stopRecording(const std::string& description, const std::optional<std::filesystem::path>& mediaFolder)
{
    std::vector<AppError::RecoveryAction> actions;
    if (mediaFolder)
        actions.push_back(RecoveryActions::revealRecording(*mediaFolder));
    return AppError::make(text("app.error.stopRecording"), description, std::move(actions));
}

// Differs from stopRecording() only in its title.
AppError recordingDiskFull(const std::string& description, const std::optional<std::filesystem::path>& mediaFolder)
{
    std::vector<AppError::RecoveryAction> actions;
    if (mediaFolder)
        actions.push_back(RecoveryActions::revealRecording(*mediaFolder));
    return AppError::make(text("app.error.recordingDiskFull"), description, std::move(actions));
}

// Browsing for another project comes first, then showing the path that failed.
AppError openProject(const std::string& description, AppState& state, const std::filesystem::path& failedPath)
{
    return AppError::make(text("app.error.openProject"), description,
                          {RecoveryActions::browse(state), RecoveryActions::openInFileManager(failedPath)});
}

AppError saveProject(const std::string& description)
{
    return AppError::make(text("app.error.saveProject"), description);
}

AppError importFile(const QUrl& file, const ImportFailure& failure, MediaKind kind, ProjectTime soundStart,
                    AppState& state)
{
    std::string message;
    if (const ImportError* error = failure.importError()) {
        message = error->userFacingMessage();
    } else {
        message = file.fileName().toStdString() + " \u2014 " + failure.description() + "\n\n"
                  + (kind == MediaKind::audio ? "Try converting the file to MP3, M4A, or WAV."
                                              : "Try converting the file to MP4 or MOV.");
    }
    // The one alert whose title is fixed English text.
    return AppError::make("Couldn't import file", std::move(message),
                          {RecoveryActions::chooseDifferentFile(state, kind, soundStart), RecoveryActions::revealImportedFile(file)});
}

// Trying again calls openSampleProject() afresh; its result is dropped because a handler returns
// nothing.
AppError openSample(const std::string& description, AppState& state)
{
    return AppError::make(text("app.error.openSample.title"), description,
                          {RecoveryActions::tryAgain(state, [](AppState& s) { (void)s.openSampleProject(); })});
}

} // namespace AppErrors
