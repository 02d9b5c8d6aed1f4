/*
 * Describes the tools offered to the model and puts them into the two wire shapes the providers
 * expect. The catalogue is built once from plain definitions; both formats walk it in the same
 * order and share one schema builder, so they differ only in the wrapping around each tool. The
 * descriptions are what the model reads when it picks a tool and fills in its arguments, so
 * rewording one can change how the agent behaves.
 */
#include "Agent/ScreenEditorTools.h"

#include "Document/BackgroundStyle.h"

#include <nlohmann/json.hpp>

namespace {

using Parameter = ToolDefinition::ToolParameter;
using Values = std::vector<std::string>;

// The values are passed by position, so their order must match ToolParameter's. Leaving enumValues
// out means free input, and the schema then has no "enum" for the parameter.
Parameter required(std::string name, std::string type, std::string description,
                   std::optional<Values> enumValues = std::nullopt)
{
    return {std::move(name), std::move(type), std::move(description), true, std::move(enumValues)};
}

// Differs from required() only in the false flag, which keeps the name out of the schema's
// "required" list.
Parameter optional(std::string name, std::string type, std::string description,
                   std::optional<Values> enumValues = std::nullopt)
{
    return {std::move(name), std::move(type), std::move(description), false, std::move(enumValues)};
}

// The first parameter of every tool that works on one clip.
Parameter clipId() { return required("clipId", "string", "Clip UUID"); }

// Taken from the background styles rather than typed out again, so a gradient added there is
// offered to the model without a change here.
Values presetGradientNames()
{
    Values names;
    for (const PresetGradient& preset : BackgroundStyle::presetGradients())
        names.push_back(preset.name);
    return names;
}

// Each entry is a name, a description and the parameters, with empty braces for a tool that takes
// none. The name is what the model sends back to call the tool, so renaming one also means
// changing whatever carries out the call.
std::vector<ToolDefinition> makeCatalogue()
{
    // Ranges and defaults are stated only in the descriptions: cornerRadius goes out as a plain
    // number whose text says 0-100, with no minimum or maximum in the schema. Links between
    // parameters are not expressed either, such as color belonging to the solid style. For a zoom
    // keyframe, x 0.25, y 0.25, width 0.5 and height 0.5 select the middle of the source at 2x.
    return {
        {"create_project",
         "Create a new video project",
         {required("name", "string", "Project name"),
          optional("width", "number", "Canvas width (default 1920)"),
          optional("height", "number", "Canvas height (default 1080)")}},
        {"get_project_info", "Get current project details including all clips and tracks", {}},
        {"list_clips", "List all clips in the current project with IDs, names, and durations", {}},
        {"start_recording",
         "Start recording the screen. Captures cursor movements and clicks for auto-zoom.",
         {optional("source", "string", "Source ID (e.g. 'display-1'). Use list_sources to see options."),
          optional("systemAudio", "boolean", "Capture system audio (default false)"),
          optional("microphone", "boolean", "Record the microphone (default: as the recording picker has it)"),
          optional("camera", "boolean", "Record the camera (default: as the recording picker has it)")}},
        {"stop_recording", "Stop the current recording. Returns the new clip ID.", {}},
        {"set_background",
         "Set the background style for a clip",
         {clipId(),
          required("style", "string", "Background style", Values{"gradient", "solid", "blur"}),
          optional("preset", "string", "Gradient preset name", presetGradientNames()),
          optional("color", "string", "Hex color for solid (e.g. '#FF6633')")}},
        {"set_frame",
         "Set frame styling \u2014 padding, corners, shadow, chrome (macOS window, browser, device)",
         {clipId(),
          optional("padding", "number", "Padding fraction 0-0.3 (e.g. 0.05 = 5%)"),
          optional("cornerRadius", "number", "Corner radius 0-100"),
          optional("shadow", "string", "Shadow preset", Values{"none", "subtle", "premium", "dramatic"}),
          optional("chrome", "string", "Window chrome style",
                   Values{"none", "macOS", "safari", "chrome", "arc", "iphone", "ipad"})}},
        {"set_color_grade",
         "Apply color grading to a clip",
         {clipId(),
          optional("exposure", "number", "-2 to +2 stops, 0=neutral"),
          optional("contrast", "number", "0-2, 1=neutral"),
          optional("saturation", "number", "0-2, 1=neutral")}},
        {"add_text_overlay",
         "Add a text overlay (title card, lower third, caption) to a clip",
         {clipId(),
          required("text", "string", "Text to display"),
          optional("startTime", "number", "When to show (seconds from the clip's first shown frame)"),
          optional("duration", "number", "How long to show (seconds)"),
          optional("position", "string", "Position on screen",
                   Values{"topCenter", "middleCenter", "bottomCenter", "lowerThird"}),
          optional("style", "string", "Text style", Values{"default", "titleCard", "lowerThird", "caption"}),
          optional("animation", "string", "Entry animation",
                   Values{"none", "fadeIn", "slideUp", "slideLeft", "zoom", "typewriter"})}},
        {"add_zoom_keyframe",
         "Add a zoom keyframe \u2014 specify which region of the source to show at a specific time",
         {clipId(),
          required("time", "number", "When (seconds from the clip's first shown frame)"),
          required("x", "number", "Left edge 0-1"),
          required("y", "number", "Top edge 0-1"),
          required("width", "number", "Width 0-1 (1=full frame, 0.5=2x zoom)"),
          required("height", "number", "Height 0-1")}},
        {"auto_zoom", "Generate cinematic auto-zoom keyframes from cursor click data", {clipId()}},
        {"set_motion_blur",
         "Apply motion blur for premium cinematic feel",
         {clipId(), optional("preset", "string", "Use 'corvane' for the premium preset", Values{"corvane"})}},
        {"set_perspective",
         "Apply 3D perspective tilt for cinematic depth",
         {clipId(),
          optional("tiltX", "number", "Forward/back tilt -1 to 1"),
          optional("tiltY", "number", "Left/right tilt -1 to 1"),
          optional("depth", "number", "Foreshortening 0-1")}},
        {"generate_captions", "Generate captions/subtitles from audio using on-device speech recognition", {clipId()}},
        {"export",
         "Export the project to a video file",
         {optional("preset", "string", "Export preset; left out, the one of the project's canvas size",
                   Values{"web1080", "web4K", "socialSquare", "socialVertical", "gif"}),
          optional("codec", "string", "Video codec", Values{"h264", "hevc", "prores"}),
          optional("outputPath", "string", "Output file path (optional)")}},
    };
}

// Builds the JSON Schema object for one tool's arguments. For auto_zoom, "properties" holds clipId
// with type string and description "Clip UUID", and "required" is ["clipId"].
Json schema(const ToolDefinition& tool)
{
    // Started as an empty object and an empty array, because a default JSON value is null: a tool
    // without parameters such as list_clips must still send {} and [].
    Json properties = Json::object();
    Json required = Json::array();
    for (const Parameter& parameter : tool.parameters) {
        // Each inner brace is a pair that starts with a string, which is what makes the JSON
        // library read the whole as an object and not as an array.
        Json property = {{"type", parameter.type}, {"description", parameter.description}};
        // The key is left out, not set to null, when any value may be given. The preset of
        // set_motion_blur gets ["corvane"].
        if (parameter.enumValues)
            property["enum"] = Json(*parameter.enumValues);
        // Parameter names must differ within a tool, since a repeated one would replace the
        // earlier entry here.
        properties[parameter.name] = std::move(property);
        if (parameter.required)
            required.push_back(parameter.name);
    }
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

} // namespace

namespace ScreenEditorTools {

const std::vector<ToolDefinition>& all()
{
    // Built on the first call, not at program start, so the gradient list is not read during
    // static initialisation. Later calls return the same object, and references to it stay valid.
    static const std::vector<ToolDefinition> catalogue = makeCatalogue();
    return catalogue;
}

// Anthropic's shape is flat: name, description and "input_schema" sit side by side. Each call
// builds a new list that belongs to the caller.
std::vector<Json> anthropicFormat()
{
    std::vector<Json> tools;
    for (const ToolDefinition& tool : all())
        tools.push_back({{"name", tool.name}, {"description", tool.description}, {"input_schema", schema(tool)}});
    return tools;
}

std::vector<Json> openAIFormat()
{
    std::vector<Json> tools;
    for (const ToolDefinition& tool : all()) {
        // Chat completions want the tool one level deeper: "type" says function, and the name,
        // description and schema go inside "function". The schema is the same as in the other
        // format but is called "parameters" here.
        tools.push_back({{"type", "function"},
                         {"function", {{"name", tool.name}, {"description", tool.description}, {"parameters", schema(tool)}}}});
    }
    return tools;
}

} // namespace ScreenEditorTools
