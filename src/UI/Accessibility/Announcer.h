#pragma once

#include <QPointer>
#include <QString>

class QWidget;

// Speaks a short text to the user's screen reader ("Export of Demo.mp4 completed").
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& text) = 0;
};

// The desktop's screen readers through Qt's accessibility bridge (AT-SPI on Linux). Qt 6.4
// has no announcement event, so the text becomes the name of an invisible status label
// inside `host` and that label raises an alert, which screen readers read out.
class AccessibleAnnouncer final : public Announcer {
public:
    explicit AccessibleAnnouncer(QWidget& host);
    void announce(const QString& text) override;

private:
    QPointer<QWidget> label_;
};
