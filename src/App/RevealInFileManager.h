#pragma once

#include <filesystem>

// Shows `item` selected in the desktop's file manager (org.freedesktop.FileManager1
// ShowItems on the session bus). When no file manager answers there, the folder that
// holds the item is opened instead. Returns at once; main thread.
void revealInFileManager(const std::filesystem::path& item);
