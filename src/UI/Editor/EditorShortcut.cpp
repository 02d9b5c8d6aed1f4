#include "UI/Editor/EditorShortcut.h"

#include "UI/Localization/LocalizedText.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <utility>

QAction* addEditorShortcut(QWidget& owner, const char* titleKey, const QList<QKeySequence>& keys, std::function<void()> run)
{
    auto* made = new QAction(localizedText(titleKey), &owner);
    made->setShortcuts(keys);
    made->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(made, &QAction::triggered, &owner, [run = std::move(run)] {
        // A field claims its typing keys before any shortcut sees them; this also covers a
        // trigger that reaches the command some other way while a field has focus.
        if (!textEntryHasFocus())
            run();
    });
    owner.addAction(made);
    return made;
}

bool textEntryHasFocus()
{
    const QWidget* focus = QApplication::focusWidget();
    return qobject_cast<const QLineEdit*>(focus) != nullptr || qobject_cast<const QTextEdit*>(focus) != nullptr
           || qobject_cast<const QPlainTextEdit*>(focus) != nullptr || qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}
