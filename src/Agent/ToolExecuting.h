#pragma once

#include "Agent/ChatMessage.h"
#include "Document/Codec/Json.h"

#include <qcoro/qcorotask.h>

#include <string>

// What the language-model client runs the model's tool calls through. Every call is
// answered with a result, failures included (their summary says what went wrong); a
// call never throws and never ends the turn. Main thread only; the client awaits each
// call before it starts the next.
class ToolExecuting {
public:
    virtual ~ToolExecuting() = default;

    // `input` is the call's argument object as the model sent it.
    virtual QCoro::Task<ToolCallResult> execute(std::string toolName, Json input) = 0;
};
