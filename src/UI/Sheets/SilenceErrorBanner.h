#pragma once

#include <QWidget>

class WrappedText;

// The silence removal sheet's yellow-tinted rounded box of a detection failure; `text` is
// set to the message's text, which the sheet fills in.
class SilenceErrorBanner : public QWidget {
public:
    SilenceErrorBanner(WrappedText*& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
