#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <utility>

// Opens `sheet` window-modal and keeps it in `slot` while it is open. When it closes, the
// slot empties (so a request right after the close opens a new sheet), the sheet goes and
// `closed` runs; `owner` holds the slot, and nothing runs once it is gone.
template <class Sheet>
void presentSheet(QPointer<Sheet>& slot, Sheet* sheet, QObject* owner, std::function<void()> closed = {})
{
    slot = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    QObject::connect(sheet, &QDialog::finished, owner, [&slot, sheet, closed = std::move(closed)] {
        slot = nullptr;
        sheet->deleteLater();
        if (closed)
            closed();
    });
    sheet->open();
}
