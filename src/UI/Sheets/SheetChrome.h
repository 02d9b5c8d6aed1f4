#pragma once

#include "UI/Design/StyleKit.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

#include <optional>
#include <string_view>

class QDialog;
class QScrollArea;
class QVBoxLayout;

// Pieces shared by the dark sheets (help, shortcuts): decorations screen readers skip,
// the round close button of a header, a scroll area that
// lets the sheet's background show through.

// A symbol or mark that only decorates: screen readers skip it.
class SheetDecoration : public QLabel {
public:
    SheetDecoration(std::string_view symbol, double size, const QColor& color, QWidget* parent);
    SheetDecoration(const QString& mark, const QFont& font, const QColor& color, QWidget* parent);
};

// The round close button of a sheet's header: an x on a faint disc.
class SheetCloseButton : public QAbstractButton {
public:
    static constexpr int diameter = 26;
    explicit SheetCloseButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Scrolls `inside` vertically; the sheet's own background shows through.
QScrollArea* sheetScrollArea(const QString& name, QWidget* inside, QWidget* parent);

// Sets up a dark sheet of fixed `size`, window-modal, titled "<key>.title", on the dark
// palette (its window colour `background` where given), and starts its column with the
// header (sheetHeader) and a divider. Returns the column for the sheet's body.
QVBoxLayout* darkSheetColumn(QDialog& sheet, const QString& key, QSize size, std::string_view symbol, double symbolSize,
                             std::optional<QColor> background = std::nullopt);

// A sheet's header: its symbol, the texts "<key>.title" and "<key>.subtitle", and the close
// button "<key>Close" (read as "<key>.close.a11y") that rejects the sheet.
QWidget* sheetHeader(QDialog& sheet, const QString& key, std::string_view symbol, double symbolSize);
