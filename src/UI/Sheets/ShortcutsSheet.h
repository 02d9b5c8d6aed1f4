#pragma once

#include "Document/Uuid.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

// The keyboard shortcuts reference: a window-modal dark sheet of fixed size with a header
// (title, subtitle, close button) over two columns of cards, one per group of shortcuts.
// It only lists shortcuts; Escape and the close button close it. The presenter makes a
// new one for every request and owns it.
class ShortcutsSheet : public QDialog {
    Q_OBJECT
public:
    struct ShortcutGroup {
        struct Entry {
            Uuid id;
            QString keys;          // as this build binds them ("Ctrl+Shift+Z", "⌫")
            QString description;
        };
        Uuid id;
        QString title;
        std::string icon;          // a symbol name
        std::vector<Entry> entries;
    };

    static constexpr int sheetWidth = 720;
    static constexpr int sheetHeight = 560;
    static constexpr int badgeMinimumWidth = 78;

    // The six groups, built in the current language on first use and the same for the
    // rest of the run.
    static const std::vector<ShortcutGroup>& groups();

    // Key glyphs as a Linux desktop names them: the modifier glyphs become "Ctrl+", "Alt+"
    // and "Shift+" in Qt's order, the key glyphs their names ("Backspace", "Delete", "Left",
    // "Right", "-" for the minus sign); the two spaces between pairs stay.
    static QString desktopKeys(const QString& glyphs);

    explicit ShortcutsSheet(QWidget* parent);

private:
};

// One group's card: its symbol and title above its entries, each a key badge and its
// description, read by screen readers as one element.
class ShortcutGroupCard : public QWidget {
    Q_OBJECT
public:
    ShortcutGroupCard(const ShortcutsSheet::ShortcutGroup& group, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// One entry: the key badge in a slot at least 78 wide, then the description. Screen
// readers read it as one element: the description, ", shortcut " and the keys.
class ShortcutEntryRow : public QWidget {
    Q_OBJECT
public:
    ShortcutEntryRow(const ShortcutsSheet::ShortcutGroup::Entry& entry, QWidget* parent);

    const QString& keys() const { return keys_; }
    const QString& description() const { return description_; }
    // The badge as drawn, and the slot it sits in before the description.
    QRect badgeRect() const;
    int badgeSlotWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString keys_;
    QString description_;
};
