#pragma once

#include <QWidget>

#include <string>

// A 40 x 40 plate of white 0.06 with a permission's symbol.
class PermissionBadge final : public QWidget {
public:
    PermissionBadge(std::string icon, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
};
