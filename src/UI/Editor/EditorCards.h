#pragma once

#include "UI/Controls/RoundedPanel.h"

#include <QWidget>

class AppState;
class QVBoxLayout;

// What the editor's work area shows besides the project: the empty state, and the veils
// with their cards while a drag hovers and while files are imported.

// Nothing to edit yet: the drop hint and a way to record, in a dashed frame.
class EditorEmptyState final : public QWidget {
public:
    explicit EditorEmptyState(AppState& state);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A veil over the work area that lets the mouse through, with a card in its middle.
class EditorOverlay final : public QWidget {
public:
    EditorOverlay(const QString& name, double veil, QWidget* parent);
    QVBoxLayout& layout() { return *layout_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double veil_;
    QVBoxLayout* layout_;
};

// The drop card: a dashed frame in the primary colour.
class EditorDropCard final : public QWidget {
public:
    EditorDropCard();

protected:
    void paintEvent(QPaintEvent*) override;
};

// The importing card: the word on a dark rounded plate.
class EditorImportingCard final : public RoundedPanel {
public:
    EditorImportingCard();
};
