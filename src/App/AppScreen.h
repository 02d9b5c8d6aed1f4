#pragma once

// The screen the main window shows. The editor and the exporting screen share one layout.
enum class AppScreen { welcome, sourcePicker, recording, editor, exporting, live };
