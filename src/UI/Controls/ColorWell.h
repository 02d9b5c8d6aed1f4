#pragma once

#include "Document/RGBAColor.h"

#include <QAbstractButton>
#include <QPointer>

class QColorDialog;

// A swatch of a colour that opens the colour dialog (with opacity, not modal) when clicked.
// Every colour the user moves to in the dialog is reported at once through colorPicked();
// setColor() from code reports nothing. Components go through unchanged, as the compositor
// draws them.
class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    const RGBAColor& color() const { return color_; }
    void setColor(const RGBAColor& color);
    // The open dialog, if any.
    QColorDialog* dialog() const;

    QSize sizeHint() const override { return {38, 22}; }

signals:
    void colorPicked(const RGBAColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void openDialog();

    RGBAColor color_{0, 0, 0, 1};
    QPointer<QColorDialog> dialog_;
};
