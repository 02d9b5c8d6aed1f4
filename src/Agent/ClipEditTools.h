#pragma once

#include "Support/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ToolInput;
struct Clip;

// The tools that change one clip in place (set_background, set_frame, set_color_grade,
// add_text_overlay, add_zoom_keyframe, set_motion_blur, set_perspective): what each does to
// the clip and what it answers once the change is applied.
struct ClipEdit {
    std::function<void(Clip&)> change;
    std::string summary;
};

// The edit a call of `toolName` asks for, or the tool's own refusal text (add_text_overlay
// without text); none when `toolName` is not one of these tools. Values that cannot be used
// (an unknown chrome name, a colour that does not parse) leave that setting as it is.
std::optional<Result<ClipEdit, std::string>> clipEditFor(std::string_view toolName, const ToolInput& input);
