#pragma once

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class QSocketNotifier;

// Connections of other users, answered with a refusal and closed. The refusal goes out in
// one send at once; a few per user are then held until the peer closes (at most the linger
// time), reading away what it sends, so that a request still arriving does not reset the
// refusal away before the peer reads it. Past that share the connection is closed at once:
// a crowd of one user costs one send and one close each, never a slot of the owner's.
class RefusedConnections : public QObject {
    Q_OBJECT
public:
    RefusedConnections(std::string refusal, std::size_t heldPerUser, std::chrono::milliseconds linger,
                       QObject* parent = nullptr);
    ~RefusedConnections() override;

    // Takes the descriptor of a connection of `user`; of no known user, it is never held.
    void refuse(int descriptor, std::optional<std::uint32_t> user);
    std::size_t heldOf(std::uint32_t user) const;

private:
    struct Held {
        int descriptor;
        std::uint32_t user;
        QSocketNotifier* notifier;   // a child of this object
    };
    void release(std::uint64_t id);

    const std::string refusal_;
    const std::size_t heldPerUser_;
    const std::chrono::milliseconds linger_;
    std::map<std::uint64_t, Held> held_;
    std::uint64_t nextId_ = 1;   // never reused, unlike descriptors
    std::map<std::uint32_t, std::size_t> heldPerUserCount_;
};
