#pragma once

#include <chrono>
#include <variant>

// Where the recording lifecycle stands. Two phases are equal when their cases and the
// values they carry are.
struct RecordingPhase {
    struct CountingDown {
        int remaining;   // seconds left
        bool operator==(const CountingDown&) const = default;
    };
    struct Recording {
        std::chrono::system_clock::time_point startedAt;   // when capture began
        bool operator==(const Recording&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Stopping {
        bool operator==(const Stopping&) const = default;
    };
    std::variant<CountingDown, Recording, Idle, Stopping> value = Idle{};

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    bool operator==(const RecordingPhase&) const = default;
};
