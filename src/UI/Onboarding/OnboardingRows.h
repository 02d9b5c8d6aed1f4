#pragma once

#include "Capture/PermissionsState.h"
#include "UI/Accessibility/AccessibleValue.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class WrappedText;

// The rows of the introduction's steps. They hold nothing but what they are given: the
// owning step passes a new status when the permissions are read again.

// A permission's status as a small dot: yellow while unknown or not yet decided, green when
// granted, red when refused. Screen readers hear the status from the row instead.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(PermissionsState::Status status, QWidget* parent = nullptr);

    static QColor color(PermissionsState::Status status);
    PermissionsState::Status status() const { return status_; }
    void setStatus(PermissionsState::Status status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PermissionsState::Status status_;
};

// The button of a permission row: "Check Again" on white, or "Granted" in green and
// disabled once the permission is granted.
class PermissionGrantButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PermissionGrantButton(QWidget* parent = nullptr);

    bool isGranted() const { return granted_; }
    void setGranted(bool granted);
    // The label's colour and the plate's fill and border, as drawn now.
    QColor labelColor() const;
    QColor plateFill() const;
    QColor plateBorder() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool granted_ = false;
};

// One permission: its symbol, title and status dot, a line on what it needs, and the
// button that asks again. Heard as one element, "<title>: <subtitle>", whose value says
// whether the permission is granted.
class PermissionRow : public QWidget, public AccessibleValue {
    Q_OBJECT
public:
    PermissionRow(std::string icon, const QString& title, const QString& subtitle, PermissionsState::Status status,
                  std::function<void()> grant, QWidget* parent = nullptr);

    PermissionsState::Status status() const { return status_; }
    void setStatus(PermissionsState::Status status);
    void setSubtitle(const QString& subtitle);
    const QString& title() const { return title_; }
    PermissionGrantButton& grantButton() const { return *button_; }
    StatusDot& statusDot() const { return *dot_; }
    // The localised "granted" or "not granted".
    QString accessibleValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showStatus();

    QString title_;
    PermissionsState::Status status_;
    WrappedText* subtitle_;
    StatusDot* dot_;
    PermissionGrantButton* button_;
};

// One numbered step of how a recording is made, in the caller's accent colour. Heard as
// "Step <number>: <title>. <subtitle>".
class HowItWorksRow : public QWidget {
    Q_OBJECT
public:
    HowItWorksRow(int number, std::string icon, const QString& title, const QString& subtitle, const QColor& accent,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
