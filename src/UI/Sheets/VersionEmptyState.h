#pragma once

#include <QWidget>

#include <string_view>

class QLabel;

// The version history's empty state, the platform's: a symbol over a title and a
// description, centred. Its labels are named after the widget ("…Title", "…Description").
class VersionEmptyState : public QWidget {
public:
    VersionEmptyState(const QString& name, QWidget* parent);

    void show(const QString& title, std::string_view symbol, const QString& description);

private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
};
