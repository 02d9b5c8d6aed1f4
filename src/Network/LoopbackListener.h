#pragma once

#include "Network/ApiListener.h"

class QSocketNotifier;

// A TCP listener bound to 127.0.0.1 only: the loopback interface is what keeps other
// machines out. Port 0 lets the system choose one.
class LoopbackListener : public ApiListener {
    Q_OBJECT
public:
    explicit LoopbackListener(std::uint16_t port, QObject* parent = nullptr);
    ~LoopbackListener() override;

    Result<void, std::string> start() override;
    void cancel() override;

private:
    // Connections taken from the queue each time the socket wakes us.
    static constexpr int kAcceptsPerWakeUp = 32;

    void acceptPending();
    void reportLater(std::function<void()> report);
    void closeSocket();

    const std::uint16_t port_;
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
