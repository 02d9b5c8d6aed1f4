#pragma once

#include "UI/Accessibility/Announcer.h"

#include <QStringList>

// Keeps every text it is asked to speak, in order.
struct RecordingAnnouncer final : Announcer {
    QStringList spoken;
    void announce(const QString& text) override { spoken << text; }
};
