#pragma once

#include <QWidget>

#include <string_view>

class QLabel;

// The silence removal sheet's capsule of white at 8% behind a symbol and a count; `label`
// is set to the count's label, which the sheet fills in.
class SilenceSummaryPill : public QWidget {
public:
    SilenceSummaryPill(std::string_view symbol, QLabel*& label, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
