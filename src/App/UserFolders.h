#pragma once

#include <QString>

#include <filesystem>

class UserSettings;

// The user's own folders, where the file dialogs open: never the folder the program was
// started in.
enum class UserFolder { videos, music, pictures };

// The folder of this kind the desktop names (XDG user dirs) where it exists, else the
// home folder.
QString userFolder(UserFolder kind);

// The file dialogs that open where the user last chose a file in them.
enum class DialogFolder { openProject, importVideo, importAudio, stickerImage, exportMovie };

// The folder this dialog last chose a file in, while it still exists; else `fallback`, or
// the home folder when that does not exist either.
QString rememberedFolder(const UserSettings* defaults, DialogFolder dialog, const QString& fallback);
// Keeps the folder that holds `chosen` for the dialog's next time.
void rememberFolder(UserSettings* defaults, DialogFolder dialog, const std::filesystem::path& chosen);
