#pragma once

#include "Document/ProjectBundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

// The process's QGuiApplication: the save timer needs an event loop and the preview
// card needs fonts. Made once, on the offscreen platform.
inline void ensureBundleGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_document";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives until the process ends
}

// Clocks the test moves by hand. The wall clock starts at a whole second and, unless
// frozen, steps one second at every reading, so each save gets a snapshot name of its own.
class FakeClock {
public:
    FakeClock()
        : state_(std::make_shared<State>())
    {
        state_->wall = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    }

    BundleClock clock() const
    {
        auto state = state_;
        return BundleClock{[state] { return state->monotonic; },
                           [state] {
                               const Date now = state->wall;
                               if (!state->wallFrozen)
                                   state->wall += std::chrono::seconds(1);
                               return now;
                           }};
    }

    void advance(std::chrono::steady_clock::duration by) { state_->monotonic += by; }
    void setWall(Date date, bool frozen)
    {
        state_->wall = date;
        state_->wallFrozen = frozen;
    }

private:
    struct State {
        std::chrono::steady_clock::time_point monotonic{std::chrono::hours(1000)};
        Date wall;
        bool wallFrozen = false;
    };
    std::shared_ptr<State> state_;
};

// Runs the event loop until `done` holds or the time is up; true when it held.
inline bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
