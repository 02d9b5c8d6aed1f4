#pragma once

#include <QWidget>

class AppState;
class QAbstractButton;

// The welcome screen's warning while screen recording is not possible: what to change, and
// a button that looks again. Linux has no privacy settings to open: what the desktop lets
// the process open is the permission, so the button re-reads it (the root state's
// permission check); the welcome screen hides the banner once recording is granted.
class PermissionsBanner : public QWidget {
    Q_OBJECT
public:
    explicit PermissionsBanner(AppState& state, QWidget* parent = nullptr);

    QAbstractButton& checkAgainButton() const { return *button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* button_;
};
