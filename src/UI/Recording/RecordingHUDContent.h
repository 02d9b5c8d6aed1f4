#pragma once

#include <QWidget>

#include <QPoint>

#include <chrono>
#include <optional>

class AppState;
class QLabel;
class QTimer;
class SymbolTextButton;

// What the recording panel shows: a dark translucent card with the pulsing dot, the time
// since the recording started (refreshed every 0.1 s from the root state's clock), a red
// Stop button and a line naming the zoom hotkey. The compact form, for a recording that
// shows the panel in its picture, is the time and Stop alone on a card as small as they
// allow. Dragging the card's background moves the panel: the window manager moves it when
// one runs, else the card moves it itself.
class RecordingHUDContent : public QWidget {
    Q_OBJECT
public:
    enum class Form { full, compact };
    static constexpr std::chrono::milliseconds tickInterval{100};
    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 88;

    explicit RecordingHUDContent(AppState& state, Form form = Form::full, QWidget* parent = nullptr);

    Form form() const { return form_; }
    // The size of the panel around this content: 340 x 88, or the compact card's own size.
    QSize panelSize() const;

    double elapsed() const { return elapsed_; }
    QString timeText() const;
    QTimer& ticker() const { return *ticker_; }
    SymbolTextButton& stopButton() const { return *stop_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tick();
    void showTime();

    AppState& state_;
    Form form_;
    double elapsed_ = 0;
    QTimer* ticker_;
    QLabel* time_;
    SymbolTextButton* stop_;
    // Where in the window the pointer took hold, while we move the window ourselves.
    std::optional<QPoint> dragOffset_;
};
