#pragma once

#include "App/AutomationPort.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

// The transport that serves the automation port to other processes (the local API
// server). The root state makes one through the environment's factory, which the
// composition root gives, and starts it with the start-up services. Lives on the main
// thread.
class AutomationServer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts listening; returns at once. Called once: the server restarts itself after failures.
    virtual void start() = 0;
    // The port asked for (0: one the system chooses).
    virtual std::uint16_t requestedPort() const = 0;
    // The port listened on; 0 until the listener has been ready once. Any thread.
    virtual std::uint16_t listeningPort() const = 0;
    // Another socket held the port at the start; the server stays down.
    virtual bool isPortTaken() const = 0;

signals:
    // The listener is ready (after start() and after every successful restart).
    void listening(quint16 port);
    void portTaken(quint16 port);
};

// Makes the server for the port; empty: the application serves no automation.
using AutomationServerFactory = std::function<std::unique_ptr<AutomationServer>(WeakAutomationPort port)>;
