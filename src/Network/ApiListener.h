#pragma once

#include "Support/Result.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The server's listening socket, living on the server's thread. start() either fails at
// once (the socket cannot be made at all) or reports later, through the event loop, that
// it is ready, that the port is taken or that it failed; it fails later too when it can no longer accept. After
// a failure it accepts nothing until cancel(), which reports cancelled() before it returns.
class ApiListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Result<void, std::string> start() = 0;
    virtual void cancel() = 0;

signals:
    void ready(quint16 port);
    void failed(const QString& error);
    // Another socket holds the port; the listener is not restarted for this.
    void portTaken(quint16 port);
    void cancelled();
    // A connected, non-blocking socket; the receiver owns the descriptor.
    void accepted(int descriptor);
};

using ApiListenerFactory = std::function<std::unique_ptr<ApiListener>(std::uint16_t port)>;
