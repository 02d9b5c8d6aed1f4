#pragma once

#include "Support/Result.h"

#include <QDBusConnection>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct PortalError {
    enum class Code {
        unavailable,   // no portal on the session bus, or it failed a call
        cancelled,     // the user closed the desktop's chooser (the portal answered 1)
        refused,       // the portal ended the request otherwise (answered 2)
    };
    Code code = Code::unavailable;
    std::string message;
};

// What the desktop's screen-sharing portal can share. Bit values as the portal counts them.
enum class ScreenCastKind : std::uint32_t { monitor = 1, window = 2 };
enum class ScreenCastCursor : std::uint32_t { hidden = 1, embedded = 2, metadata = 4 };

struct ScreenCastOffer {
    std::uint32_t kinds = 0;         // ScreenCastKind bits
    std::uint32_t cursorModes = 0;   // ScreenCastCursor bits
    bool offers(ScreenCastKind kind) const { return (kinds & static_cast<std::uint32_t>(kind)) != 0; }
    bool offers(ScreenCastCursor mode) const { return (cursorModes & static_cast<std::uint32_t>(mode)) != 0; }
};

struct ScreenCastRequest {
    ScreenCastKind kind = ScreenCastKind::monitor;
    ScreenCastCursor cursor = ScreenCastCursor::embedded;
    // From an earlier session of the same kind: the portal shares the same thing again
    // without asking, or ignores a token it no longer accepts.
    std::string restoreToken;
};

// A started screen-sharing session: one PipeWire stream on a connection of its own.
// Closing (or destroying) it ends the sharing.
class ScreenCastSession {
public:
    ScreenCastSession(QDBusConnection bus, QString sessionHandle, int pipeWireFd, std::uint32_t nodeID, int width,
                      int height, ScreenCastCursor cursor, std::string restoreToken);
    ~ScreenCastSession();
    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    // The PipeWire connection (owned by the session; duplicate it to keep it).
    int pipeWireFd() const { return pipeWireFd_; }
    std::uint32_t nodeID() const { return nodeID_; }
    // The stream's size as the portal announced it; 0 when it did not say.
    int width() const { return width_; }
    int height() const { return height_; }
    ScreenCastCursor cursor() const { return cursor_; }
    // Empty when the portal gave none (it keeps no permission, or cannot).
    const std::string& restoreToken() const { return restoreToken_; }

    void close();

private:
    QDBusConnection bus_;
    QString sessionHandle_;
    int pipeWireFd_ = -1;
    std::uint32_t nodeID_ = 0;
    int width_ = 0;
    int height_ = 0;
    ScreenCastCursor cursor_;
    std::string restoreToken_;
};

// org.freedesktop.portal.ScreenCast on a session bus. Each step waits for its request's
// answer, so call it from a thread that may block (the desktop's chooser waits for the user);
// the waiting runs an event loop of that thread.
class ScreenCastPortal {
public:
    explicit ScreenCastPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    Result<ScreenCastOffer, PortalError> offer() const;
    // CreateSession, SelectSources (persisting the permission), Start, OpenPipeWireRemote.
    Result<std::unique_ptr<ScreenCastSession>, PortalError> start(const ScreenCastRequest& request) const;

private:
    QDBusConnection bus_;
};
