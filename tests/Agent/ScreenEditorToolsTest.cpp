#include "Agent/ScreenEditorTools.h"

#include "Document/BackgroundStyle.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const Json& toolNamed(const std::vector<Json>& tools, const std::string& name)
{
    for (const Json& tool : tools) {
        if (tool.value("name", "") == name || tool.value("/function/name"_json_pointer, "") == name)
            return tool;
    }
    static const Json none;
    ADD_FAILURE() << "no tool " << name;
    return none;
}

const Json& anthropicSchema(const std::string& name)
{
    static const std::vector<Json> tools = ScreenEditorTools::anthropicFormat();
    return toolNamed(tools, name).at("input_schema");
}

TEST(ScreenEditorTools, FifteenToolsInCatalogueOrderWithTheirDescriptions)
{
    const std::vector<std::pair<std::string, std::string>> expected{
        {"create_project", "Create a new video project"},
        {"get_project_info", "Get current project details including all clips and tracks"},
        {"list_clips", "List all clips in the current project with IDs, names, and durations"},
        {"start_recording", "Start recording the screen. Captures cursor movements and clicks for auto-zoom."},
        {"stop_recording", "Stop the current recording. Returns the new clip ID."},
        {"set_background", "Set the background style for a clip"},
        {"set_frame", "Set frame styling \xE2\x80\x94 padding, corners, shadow, chrome (macOS window, browser, device)"},
        {"set_color_grade", "Apply color grading to a clip"},
        {"add_text_overlay", "Add a text overlay (title card, lower third, caption) to a clip"},
        {"add_zoom_keyframe",
         "Add a zoom keyframe \xE2\x80\x94 specify which region of the source to show at a specific time"},
        {"auto_zoom", "Generate cinematic auto-zoom keyframes from cursor click data"},
        {"set_motion_blur", "Apply motion blur for premium cinematic feel"},
        {"set_perspective", "Apply 3D perspective tilt for cinematic depth"},
        {"generate_captions", "Generate captions/subtitles from audio using on-device speech recognition"},
        {"export", "Export the project to a video file"},
    };
    const std::vector<Json> anthropic = ScreenEditorTools::anthropicFormat();
    const std::vector<Json> openAI = ScreenEditorTools::openAIFormat();
    ASSERT_EQ(ScreenEditorTools::all().size(), expected.size());
    ASSERT_EQ(anthropic.size(), expected.size());
    ASSERT_EQ(openAI.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(ScreenEditorTools::all()[i].name, expected[i].first);
        EXPECT_EQ(anthropic[i].at("name"), expected[i].first);
        EXPECT_EQ(anthropic[i].at("description"), expected[i].second);
        EXPECT_EQ(openAI[i].at("function").at("name"), expected[i].first);
        EXPECT_EQ(openAI[i].at("function").at("description"), expected[i].second);
    }
    EXPECT_EQ(&ScreenEditorTools::all(), &ScreenEditorTools::all()) << "built once";
}

TEST(ScreenEditorTools, BothShapesWrapTheSameSchemaWithExactlyTheirMembers)
{
    const std::vector<Json> anthropic = ScreenEditorTools::anthropicFormat();
    const std::vector<Json> openAI = ScreenEditorTools::openAIFormat();
    for (std::size_t i = 0; i < anthropic.size(); ++i) {
        SCOPED_TRACE(anthropic[i].at("name").get<std::string>());
        const Json& function = openAI[i].at("function");
        EXPECT_EQ(anthropic[i].size(), 3u);
        EXPECT_EQ(openAI[i].size(), 2u);
        EXPECT_EQ(openAI[i].at("type"), "function");
        EXPECT_EQ(function.size(), 3u);
        EXPECT_EQ(anthropic[i].at("input_schema"), function.at("parameters"));
        const Json& schema = function.at("parameters");
        EXPECT_EQ(schema.size(), 3u);
        EXPECT_EQ(schema.at("type"), "object");
        EXPECT_TRUE(schema.at("properties").is_object());
        EXPECT_TRUE(schema.at("required").is_array());
    }
}

TEST(ScreenEditorTools, SchemasOfTheEdgeCases)
{
    struct Case {
        const char* tool;
        const char* pointer;
        Json expected;
    };
    const Json empty = {{"type", "object"}, {"properties", Json::object()}, {"required", Json::array()}};
    const Case cases[] = {
        {"get_project_info", "", empty},
        {"list_clips", "", empty},
        {"stop_recording", "", empty},
        {"add_zoom_keyframe", "/required", {"clipId", "time", "x", "y", "width", "height"}},
        {"export", "/required", Json::array()},
        {"set_background", "/required", {"clipId", "style"}},
        {"set_background", "/properties/style/enum", {"gradient", "solid", "blur"}},
        {"set_background", "/properties/color",
         {{"type", "string"}, {"description", "Hex color for solid (e.g. '#FF6633')"}}},
        {"set_background", "/properties/preset/enum",
         {"Sunset", "Indigo", "Tarnwick", "Aurora", "Lowcountry", "Charcoal", "Mint", "Berry"}},
        {"start_recording", "/properties/systemAudio",
         {{"type", "boolean"}, {"description", "Capture system audio (default false)"}}},
        {"start_recording", "/properties/microphone",
         {{"type", "boolean"}, {"description", "Record the microphone (default: as the recording picker has it)"}}},
        {"start_recording", "/required", Json::array()},
        {"set_motion_blur", "/properties/preset/enum", {"corvane"}},
        {"auto_zoom", "",
         {{"type", "object"},
          {"properties", {{"clipId", {{"type", "string"}, {"description", "Clip UUID"}}}}},
          {"required", {"clipId"}}}},
        {"add_text_overlay", "",
         Json::parse(R"json({"type": "object", "required": ["clipId", "text"], "properties": {
            "clipId": {"type": "string", "description": "Clip UUID"},
            "text": {"type": "string", "description": "Text to display"},
            "startTime": {"type": "number", "description": "When to show (seconds from the clip's first shown frame)"},
            "duration": {"type": "number", "description": "How long to show (seconds)"},
            "position": {"type": "string", "description": "Position on screen",
                         "enum": ["topCenter", "middleCenter", "bottomCenter", "lowerThird"]},
            "style": {"type": "string", "description": "Text style",
                      "enum": ["default", "titleCard", "lowerThird", "caption"]},
            "animation": {"type": "string", "description": "Entry animation",
                          "enum": ["none", "fadeIn", "slideUp", "slideLeft", "zoom", "typewriter"]}}})json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + c.pointer);
        EXPECT_EQ(anthropicSchema(c.tool).at(Json::json_pointer(c.pointer)), c.expected);
    }
}

TEST(ScreenEditorTools, TheGradientNamesAreThoseOfThePresetList)
{
    std::vector<std::string> names;
    for (const PresetGradient& preset : BackgroundStyle::presetGradients())
        names.push_back(preset.name);
    EXPECT_EQ(anthropicSchema("set_background").at("/properties/preset/enum"_json_pointer), Json(names));
}

TEST(ScreenEditorTools, EveryClipToolStartsWithTheRequiredClipId)
{
    const ToolDefinition::ToolParameter clipId{"clipId", "string", "Clip UUID", true, std::nullopt};
    for (const ToolDefinition& tool : ScreenEditorTools::all()) {
        SCOPED_TRACE(tool.name);
        const bool worksOnAClip = !tool.parameters.empty() && tool.parameters.front().name == "clipId";
        const std::size_t index = static_cast<std::size_t>(&tool - ScreenEditorTools::all().data());
        EXPECT_EQ(worksOnAClip, index >= 5 && index <= 13);
        if (worksOnAClip) {
            EXPECT_EQ(tool.parameters.front(), clipId);
        }
    }
}

}  // namespace
