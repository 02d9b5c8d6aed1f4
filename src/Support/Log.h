#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

// Bracketed plain lines on stderr: "[CaptureEngine] Started recording".
// Never pass a secret to a logger.
class Log {
public:
    explicit Log(std::string component) : component_(std::move(component)) {}

    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const
    {
        write(fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const
    {
        write(fmt::format(format, std::forward<Args>(args)...));
    }

    // Off unless switched on (setDebugEnabled, or VELNOR_DEBUG_LOG=1 in the environment):
    // for request lines and other chatter a user does not need.
    template <class... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const
    {
        if (isDebugEnabled())
            write(fmt::format(format, std::forward<Args>(args)...));
    }
    static bool isDebugEnabled();
    static void setDebugEnabled(bool enabled);

    const std::string& component() const { return component_; }

    // Tests capture log lines by installing a sink; nullptr restores stderr.
    using Sink = void (*)(std::string_view line);
    static void setSink(Sink sink);

private:
    void write(std::string_view message) const;
    std::string component_;
};
