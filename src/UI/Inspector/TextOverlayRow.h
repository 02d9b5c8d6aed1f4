#pragma once

#include <QWidget>

#include <functional>

// A text overlay's row in its inspector: a faint rounded plate, outlined while its words are
// the ones being edited. A click chooses it.
class TextOverlayRow final : public QWidget {
public:
    TextOverlayRow(bool chosen, std::function<void()> onChoose);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool chosen_;
    std::function<void()> onChoose_;
};
