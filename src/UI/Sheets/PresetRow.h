#pragma once

#include <QAbstractButton>

// One preset of the export sheet: a radio mark and the preset's label on a rounded
// highlight when chosen.
class PresetRow final : public QAbstractButton {
public:
    PresetRow(const QString& label, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
