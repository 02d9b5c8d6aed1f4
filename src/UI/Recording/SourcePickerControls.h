#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class ActivitySpinner;

// The controls of the source picker's header, filter bar and footer.

// A plain button showing a symbol then a text, both at one colour: the header's Back.
class SymbolLinkButton final : public QAbstractButton {
public:
    SymbolLinkButton(const char* symbol, const QString& text, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const char* symbol_;
};

// Refresh: the turning-arrow symbol, or a small spinner while a reload runs.
class RefreshButton final : public QAbstractButton {
public:
    explicit RefreshButton(QWidget* parent);
    void setLoading(bool loading);
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ActivitySpinner* spinner_;
};

// One kind in the filter bar; the current one sits on a light rounded rectangle.
class FilterTab final : public QAbstractButton {
public:
    FilterTab(const QString& label, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override;
};

// A plain widget filled with one colour.
class FilledArea final : public QWidget {
public:
    FilledArea(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};
