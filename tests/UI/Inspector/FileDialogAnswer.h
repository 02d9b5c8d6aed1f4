#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Answers the next modal file dialog with `answer` once it runs its own event loop; call
// before the press that opens it. answered() tells whether a dialog came.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::function<void(QFileDialog&)> answer) : state_(std::make_shared<State>())
    {
        state_->answer = std::move(answer);
        arm(state_);
    }
    ~FileDialogAnswer() { state_->waiting = false; }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    bool answered() const { return state_->answered; }

    // Chooses this file (or typed name) and confirms.
    static std::function<void(QFileDialog&)> choose(const QString& file)
    {
        return [file](QFileDialog& dialog) {
            dialog.selectFile(file);
            static_cast<QDialog&>(dialog).accept();
        };
    }
    static void cancel(QFileDialog& dialog) { dialog.reject(); }

private:
    // Queued work runs inside the dialog's loop; until the dialog is up, look again on the next turn.
    struct State {
        std::function<void(QFileDialog&)> answer;
        bool answered = false;
        bool waiting = true;
    };
    static void arm(std::shared_ptr<State> state)
    {
        QTimer::singleShot(0, qApp, [state] {
            if (!state->waiting)
                return;
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                arm(state);
                return;
            }
            state->waiting = false;
            state->answered = true;
            state->answer(*dialog);
        });
    }

    std::shared_ptr<State> state_;
};
