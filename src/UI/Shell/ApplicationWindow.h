#pragma once

// Shows, raises and activates the application's first top-level window, or the first one
// on the screen where the first is hidden (the recording panel while the main window is
// away); popups and tooltips are no windows here. Nothing without a window.
void showApplicationWindow();
