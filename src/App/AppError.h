#pragma once

#include "Document/Uuid.h"

#include <functional>
#include <string>
#include <vector>

// A failure the user is told about: the root view shows it as an alert with one button
// per recovery action, in order, and clears it once a button was chosen.
struct AppError {
    // One alert button. The handler runs on the main thread; a handler that reaches the
    // root state holds it weakly and does nothing once it is gone. Actions compare by
    // title only.
    struct RecoveryAction {
        std::string title;
        std::function<void()> handler;

        bool operator==(const RecoveryAction& other) const { return title == other.title; }
    };

    Uuid id;   // fresh for every error: two alerts with the same texts are two alerts
    std::string title;
    std::string message;
    std::vector<RecoveryAction> recoveryActions;

    static AppError make(std::string title, std::string message, std::vector<RecoveryAction> recoveryActions = {})
    {
        return AppError{Uuid::random(), std::move(title), std::move(message), std::move(recoveryActions)};
    }

    bool operator==(const AppError&) const = default;
};
