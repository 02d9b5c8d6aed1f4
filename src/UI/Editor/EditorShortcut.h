#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QWidget;

// A key command of the editor. It acts whenever `owner` is shown in the active window,
// whatever inside that window has focus (the timeline, an inspector slider, the preview or
// nothing at all): a command needs no click into its own pane first. A text field or spin
// box with focus keeps the keys it types as text, and an open sheet, a window of its own,
// keeps every key.
QAction* addEditorShortcut(QWidget& owner, const char* titleKey, const QList<QKeySequence>& keys, std::function<void()> run);

// A field that takes typed text has focus: a line, a text area or a spin box.
bool textEntryHasFocus();
