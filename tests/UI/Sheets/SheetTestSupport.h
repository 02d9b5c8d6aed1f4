#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Writes the widget as it draws now into the build folder's screenshots, once the layouts
// have taken in the last changes (the event loop would do that before the next paint).
inline void saveScreenshot(QWidget& widget, const std::string& name)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
}
