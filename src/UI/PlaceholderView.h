#pragma once

#include <QDialog>
#include <QWidget>

class QPushButton;

// Stands in for a screen that is not built yet: its name and a line saying so, centred on
// the window's background. The name is also the widget's object name.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    PlaceholderView(const QString& viewName, const QString& title, QWidget* parent);

    // Adds a button under the text.
    QPushButton* addButton(const QString& text);

private:
    class QVBoxLayout* layout_;
};

// Stands in for a sheet that is not built yet: the same text and a "Close" button.
class PlaceholderSheet : public QDialog {
    Q_OBJECT
public:
    PlaceholderSheet(const QString& viewName, const QString& title, QWidget* parent);
};
