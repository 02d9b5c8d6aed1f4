#pragma once

#include "Agent/ClipEditTools.h"
#include "Agent/ToolExecuting.h"
#include "App/AutomationPort.h"
#include "Support/Result.h"

#include <chrono>
#include <string>

class AppClock;
class ToolInput;

// Why a tool could not tell which clip it was asked to change.
struct ToolExecutorError {
    std::string description;

    // "Invalid clip ID '<text>' — use list_clips to get valid UUIDs"; the text is
    // "(missing)" when the call sent no clipId as text.
    static ToolExecutorError invalidClipID(const std::string& text);
};

// Carries out the language model's tool calls on the open project and the recorder,
// through the root state's automation operations only. Every outcome is a result with a
// readable summary, bad input and failed operations included; nothing throws. One
// executor serves one turn of the conversation: the edits of its tools are one undo step,
// "AI Edit" (turnStepKey), while nothing else is done meanwhile.
//
// Main thread only. Holds the root state weakly: once it is gone, every call answers
// "App delegate not available". Log lines under "ToolExecutor" name the tool and count the
// input's keys, never its values.
class ToolExecutor final : public ToolExecuting {
public:
    // How long start_recording waits before it looks whether the recording runs.
    static constexpr std::chrono::milliseconds recordingStartWait{1500};
    // The key of the name of the undo step the tools' edits of one turn become.
    static constexpr const char* turnStepKey = "undo.aiEdit";

    explicit ToolExecutor(WeakAutomationPort port);
    // `clock` times the wait after a recording's start; it must outlive the executor.
    ToolExecutor(WeakAutomationPort port, AppClock& clock);

    QCoro::Task<ToolCallResult> execute(std::string toolName, Json input) override;

private:
    struct Answer {
        bool success = false;
        std::string summary;
    };
    // A tool's answer, or the description of the error it ran into.
    using Outcome = Result<Answer, std::string>;

    QCoro::Task<Outcome> run(const std::string& toolName, const ToolInput& input);
    Outcome createProject(AutomationPort& app, const ToolInput& input);
    // The seven tools that change one clip in place (ClipEditTools.h).
    Outcome editClip(AutomationPort& app, const ToolInput& input, Result<ClipEdit, std::string> edit);
    QCoro::Task<Outcome> startRecording(const ToolInput& input);
    QCoro::Task<Outcome> stopRecording();
    QCoro::Task<Outcome> analyse(const std::string& toolName, const ToolInput& input);
    QCoro::Task<Outcome> exportProject(const ToolInput& input);

    WeakAutomationPort port_;
    AppClock& clock_;
    const std::uint64_t turnGroup_ = UndoStep::newGroup();
};
