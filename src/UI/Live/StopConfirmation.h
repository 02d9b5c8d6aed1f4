#pragma once

#include <functional>

class QMessageBox;
class QWidget;

// What a confirmation stops.
enum class StopTarget { stream, record };

// Asks, window-modal on `parent`'s window, whether to stop OBS's stream or recording;
// `stop` runs only when the destructive button is chosen. The box deletes itself when it
// closes; it is returned open.
QMessageBox* confirmStop(StopTarget target, QWidget& parent, std::function<void()> stop);
