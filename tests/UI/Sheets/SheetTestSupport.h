#pragma once

#include <QWidget>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Writes the widget as it draws now into the build folder's screenshots.
inline void saveScreenshot(QWidget& widget, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string()), "PNG"));
}
