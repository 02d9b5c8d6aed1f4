#pragma once

#include <QPointer>
#include <QScrollArea>

class QAbstractButton;

// The inspector's one row of tabs, which is wider than the column: it scrolls sideways,
// without scroll bars. The wheel moves it; while there is more to see on a side, a faded
// edge with a chevron lies over that side, and a click on the chevron scrolls a page that
// way (the width shown, less the two edges). reveal() brings a tab whole into view, clear
// of the edges.
class InspectorTabStrip final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int edgeWidth = 26;

    // Takes `row`, the laid-out row of tab buttons.
    explicit InspectorTabStrip(QWidget* row, QWidget* parent = nullptr);

    QAbstractButton* scrollBackButton() const { return back_; }
    QAbstractButton* scrollForwardButton() const { return forward_; }
    // Scrolls the least that shows all of `tab` (a widget of the row) beside the edges; a
    // later change of the strip's width shows it again.
    void reveal(QWidget* tab);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollPage(int direction);
    void showEdges();

    QAbstractButton* back_;
    QAbstractButton* forward_;
    QPointer<QWidget> revealed_;
};
