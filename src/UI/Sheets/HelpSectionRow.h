#pragma once

#include <QAbstractButton>

#include <string>

struct HelpSection;

// One entry of the help's sidebar: the section's symbol and title on a highlight while
// selected. Screen readers hear a selectable button that tells whether it is selected.
class HelpSectionRow : public QAbstractButton {
public:
    static constexpr int paddingX = 12;
    static constexpr int paddingY = 8;
    static constexpr int iconFrame = 18;
    static constexpr int iconSize = 13;
    static constexpr int spacing = 10;

    HelpSectionRow(const HelpSection& section, QWidget* parent);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyWeight();

    std::string icon_;
    bool selected_ = false;
};
