/*
 * Prefixes each line with its component and passes it to the installed sink, or else to stderr.
 */
#include "Support/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::atomic<Log::Sink> g_sink{nullptr};
std::mutex g_stderrMutex;  // keeps lines from different threads whole

bool debugFromEnvironment()
{
    const char* value = std::getenv("VELNOR_DEBUG_LOG");
    return value && std::strcmp(value, "1") == 0;
}
std::atomic<bool> g_debug{debugFromEnvironment()};
}

bool Log::isDebugEnabled()
{
    return g_debug.load();
}

void Log::setDebugEnabled(bool enabled)
{
    g_debug.store(enabled);
}

void Log::setSink(Sink sink)
{
    g_sink.store(sink);
}

void Log::write(std::string_view message) const
{
    const std::string line = fmt::format("[{}] {}", component_, message);
    // Loaded once, so that a sink reset by another thread cannot become null before the call. It
    // runs without the mutex and must cope with concurrent callers itself.
    if (Sink sink = g_sink.load()) {
        sink(line);
        return;
    }
    std::lock_guard lock(g_stderrMutex);
    std::fprintf(stderr, "%s\n", line.c_str());
}
