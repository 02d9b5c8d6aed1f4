#pragma once

#include <QString>

// The user's own folders, where the file dialogs open: never the folder the program was
// started in.
enum class UserFolder { videos, music, pictures };

// The folder of this kind the desktop names (XDG user dirs) where it exists, else the
// home folder.
QString userFolder(UserFolder kind);
