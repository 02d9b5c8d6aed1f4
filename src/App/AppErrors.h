#pragma once

#include "App/AppError.h"
#include "Math/ProjectTime.h"
#include "App/ImportError.h"
#include "App/MediaImport.h"
#include "App/SettingsProgram.h"

#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class AppState;

// The alert buttons the root state offers. Titles are catalogue keys' texts. A handler
// that reaches the root state holds it weakly and does nothing once it is gone.
namespace RecoveryActions {

// `retry` runs the failed operation again on the root state.
AppError::RecoveryAction tryAgain(AppState& state, std::function<void(AppState&)> retry);
// Both show the source picker.
AppError::RecoveryAction changeSource(AppState& state);
AppError::RecoveryAction pickSource(AppState& state);
// Starts the desktop's settings program.
AppError::RecoveryAction openSystemSettings(SettingsProgram program);
// Shows the project's "media" folder selected in the file manager.
AppError::RecoveryAction revealRecording(std::filesystem::path mediaFolder);
// The open dialog again.
AppError::RecoveryAction browse(AppState& state);
// Shows `item` itself selected in the file manager.
AppError::RecoveryAction openInFileManager(std::filesystem::path item);
// The import dialog of the kind again; a sound chosen there starts at `soundStart`.
AppError::RecoveryAction chooseDifferentFile(AppState& state, MediaKind kind, ProjectTime soundStart);
// Shows the file that failed to import selected in the file manager, also when it is gone.
AppError::RecoveryAction revealImportedFile(QUrl file);

} // namespace RecoveryActions

// The errors the root state reports.
namespace AppErrors {

// The description speaks of a refused permission: it contains "permission", "denied",
// "not authorized" or "tcc", in any letter case.
bool mentionsPermission(std::string_view description);

// No source chosen, or the chosen one is gone: "Pick a source".
AppError noSource(AppState& state);
// The recording could not start: "Try again", "Change source", and "Open Settings" when
// the description mentions a permission and the desktop has a settings program.
AppError startRecording(const std::string& description, AppState& state, std::function<void(AppState&)> retry,
                        const std::optional<SettingsProgram>& settings);
// The recording stopped without a video file: "Try again".
AppError recordingFailed(AppState& state, std::function<void(AppState&)> retry);
// The capture engine failed to stop: "Open Recording in File Manager" when a project is open.
AppError stopRecording(const std::string& description, const std::optional<std::filesystem::path>& mediaFolder);
// The disk filled while recording and the recording was kept up to there: "Open Recording
// in File Manager" (where room can be made) when a project is open.
AppError recordingDiskFull(const std::string& description, const std::optional<std::filesystem::path>& mediaFolder);
// A bundle could not be opened: "Browse…", then "Open in File Manager" on `failedPath`.
AppError openProject(const std::string& description, AppState& state, const std::filesystem::path& failedPath);
// A change of the open project could not be written.
AppError saveProject(const std::string& description);
// A file was not imported: "Couldn't import file" with the ImportError's own message, or
// "<file name> — <description>" and a hint for the kind; "Choose a different file",
// "Reveal in File Manager". `soundStart`: where the import would have put a sound.
AppError importFile(const QUrl& file, const ImportFailure& failure, MediaKind kind, ProjectTime soundStart,
                    AppState& state);
// The sample project could not be made: "Try again".
AppError openSample(const std::string& description, AppState& state);

} // namespace AppErrors
