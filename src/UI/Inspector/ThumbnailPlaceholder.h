#pragma once

#include <QWidget>

// The placeholder of an image overlay's thumbnail that cannot be had: a faint picture
// symbol on a faint square of the thumbnail's size.
class ThumbnailPlaceholder final : public QWidget {
public:
    // The side of a thumbnail in the image overlay inspector.
    static constexpr int side = 36;

    explicit ThumbnailPlaceholder(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
