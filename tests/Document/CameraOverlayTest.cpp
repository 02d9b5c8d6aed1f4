/*
 * Checks the camera overlay settings: their default values, their JSON form, the inputs the
 * decoder turns away and the display names of the shapes. Many JSON cases start from the standard
 * overlay written by toJson with one key changed by standardJsonWith, so a failure points at that
 * key. A failed decode reports the path of the offending member, and the tests compare that path,
 * not just the failure.
 */
#include "Document/CameraOverlay.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

using Shape = CameraOverlay::Shape;
using Removal = CameraOverlay::BackgroundRemovalMode;

// The standard camera look as written, with one member replaced or removed.
std::string standardJsonWith(const std::string& key, std::optional<Json> value)
{
    // An absent value erases the key, while a Json holding null writes an explicit null; callers
    // use both forms.
    Json json = toJson(CameraOverlay::standard());
    if (value)
        json[key] = *value;
    else
        json.erase(key);
    return json.dump();
}

TEST(CameraOverlay, StandardHoldsTheDocumentedValues)
{
    const CameraOverlay& camera = CameraOverlay::standard();
    EXPECT_FALSE(camera.isEnabled);
    EXPECT_EQ(camera.position, (NormalizedPoint{0.92, 0.92}));
    EXPECT_EQ(camera.sizeFraction, 0.18);
    EXPECT_EQ(camera.shape, Shape::circle);
    EXPECT_EQ(camera.borderWidth, 4);
    EXPECT_EQ(camera.borderColor, RGBAColor::white);
    EXPECT_EQ(camera.shadow, ShadowStyle::premium);
    EXPECT_EQ(camera.deviceUniqueID, "");
    EXPECT_TRUE(camera.mirror);
    EXPECT_EQ(camera.backgroundRemoval, Removal::off);
}

TEST(CameraOverlay, WritesTenKeysAndRoundTrips)
{
    const Json json = toJson(CameraOverlay::standard());
    // The count catches a key added to the output, which the checks of single keys below would not
    // notice.
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(json["deviceUniqueID"], "");
    EXPECT_EQ(json["mirror"], true);
    EXPECT_EQ(json["backgroundRemoval"], "off");
    EXPECT_EQ(json["shape"], "circle");
    EXPECT_EQ(json["position"], Json::parse(R"({"x": 0.92, "y": 0.92})"));

    expectRoundTrip(CameraOverlay::standard());
    for (const Shape shape : allCases<Shape>()) {
        for (const Removal removal : allCases<Removal>()) {
            SCOPED_TRACE(std::string(rawValue(shape)) + " " + std::string(rawValue(removal)));
            // Coordinates outside 0 to 1, a size of 0 and a negative border width must survive as
            // they are: neither writing nor reading clamps them.
            expectRoundTrip(CameraOverlay{true, NormalizedPoint{-0.5, 1.75}, 0, shape, -2, RGBAColor{0.2, 0.4, 0.6, 0.8},
                                          ShadowStyle::dramatic, "usb-0000:00:14.0-1/video0", false, removal});
        }
    }
}

TEST(CameraOverlay, OnlyBackgroundRemovalMayBeMissing)
{
    // A missing or null backgroundRemoval reads as off, which makes the result equal to the
    // standard overlay. An unknown word is still an error, as the case list below shows.
    const auto fromOff = decodeDocument<CameraOverlay>(standardJsonWith("backgroundRemoval", std::nullopt));
    ASSERT_TRUE(fromOff) << fromOff.error().description();
    EXPECT_EQ(*fromOff, CameraOverlay::standard());
    CameraOverlay blurred = CameraOverlay::standard();
    blurred.backgroundRemoval = Removal::blur;
    EXPECT_EQ(decodeDocument<CameraOverlay>(standardJsonWith("backgroundRemoval", "blur")), blurred);
    EXPECT_EQ(decodeDocument<CameraOverlay>(standardJsonWith("backgroundRemoval", Json())), CameraOverlay::standard());
    EXPECT_EQ(decodeDocument<CameraOverlay>(standardJsonWith("shape", "roundedRect"))->shape, Shape::roundedRect);

    struct Case { const char* name; std::string json; const char* path; };
    Json shadowWithoutOpacity = toJson(ShadowStyle::premium);
    // The shadow itself is present but lacks one member, so the reported path must reach inside
    // it: $.shadow.opacity, not $.shadow.
    shadowWithoutOpacity.erase("opacity");
    std::vector<Case> cases = {
        {"empty object", "{}", "$.isEnabled"},
        {"no mirror", standardJsonWith("mirror", std::nullopt), "$.mirror"},
        {"null mirror", standardJsonWith("mirror", Json()), "$.mirror"},
        {"capitalised shape", standardJsonWith("shape", "Circle"), "$.shape"},
        {"shortened shape", standardJsonWith("shape", "rounded"), "$.shape"},
        {"unknown removal", standardJsonWith("backgroundRemoval", "remove"), "$.backgroundRemoval"},
        {"shadow without opacity", standardJsonWith("shadow", shadowWithoutOpacity), "$.shadow.opacity"},
        {"position without y", standardJsonWith("position", Json::parse(R"({"x": 0.5})")), "$.position.y"},
        {"device as number", standardJsonWith("deviceUniqueID", 7), "$.deviceUniqueID"},
    };
    // The nine keys that must be present are removed one at a time. These cases leave path null,
    // and the loop then builds it from the name, so "mirror" becomes "$.mirror".
    for (const char* key : {"isEnabled", "position", "sizeFraction", "shape", "borderWidth", "borderColor", "shadow",
                            "deviceUniqueID", "mirror"})
        cases.push_back({key, standardJsonWith(key, std::nullopt), nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeDocument<CameraOverlay>(c.json);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().path, c.path ? std::string(c.path) : "$." + std::string(c.name));
    }
}

TEST(CameraOverlay, ShapesHaveCatalogueNames)
{
    struct Case { Shape shape; const char* key; const char* text; };
    const Case cases[] = {
        {Shape::circle, "cameraShape.circle", "Circle"},
        {Shape::square, "cameraShape.square", "Square"},
        {Shape::roundedRect, "cameraShape.roundedRect", "Rounded Rectangle"},
        {Shape::hexagon, "cameraShape.hexagon", "Hexagon"},
    };
    // A shape added to the enum without a row in the table fails here.
    ASSERT_EQ(allCases<Shape>().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(displayNameKey(c.shape), c.key);
        EXPECT_EQ(displayName(c.shape), c.text);
    }
    // Pins the order as well as the spelling: index 2 is the third removal mode.
    EXPECT_EQ(rawValue(allCases<Removal>()[2]), "transparent");
}

} // namespace
