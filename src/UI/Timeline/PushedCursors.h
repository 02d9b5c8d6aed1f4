#pragma once

#include <Qt>

// The pointer cursors one control has pushed onto the application's override-cursor stack.
// Each push is matched by one pop; whatever is still pushed when the control goes away is
// popped then, so a control destroyed mid-gesture never leaves its cursor behind.
class PushedCursors {
public:
    PushedCursors() = default;
    PushedCursors(const PushedCursors&) = delete;
    PushedCursors& operator=(const PushedCursors&) = delete;
    ~PushedCursors();

    void push(Qt::CursorShape shape);
    // Nothing when this control has nothing pushed.
    void pop();
    int depth() const { return depth_; }

private:
    int depth_ = 0;
};
