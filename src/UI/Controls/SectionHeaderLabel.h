#pragma once

#include <QLabel>

// A label that screen readers announce as a heading. Its accessible interface is installed
// before the first label is built, so no label gets a plain one first.
class SectionHeaderLabel final : public QLabel {
public:
    explicit SectionHeaderLabel(QWidget* parent = nullptr);
};
