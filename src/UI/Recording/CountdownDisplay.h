#pragma once

#include <QWidget>

class AppState;
class CountdownDial;

// The countdown before a recording: the dial over the cancel button, which calls
// cancelCountdown(); Escape cancels too while the button is on screen.
class CountdownDisplay final : public QWidget {
public:
    CountdownDisplay(AppState& state, QWidget* parent);
    void setValue(int value);

private:
    CountdownDial* dial_;
};
