/*
 * Pins down the text styles and the timed text overlays that use them: preset values, names of
 * enum cases, JSON form, equality, hash and screen time. Most checks send a value through the
 * encoder and back, or damage one key of its JSON and expect the decoder to fail with the path of
 * that key. The names and key counts are part of the file format, so a change that breaks them
 * here also changes what saved projects must look like. The overlay tests build their values with
 * overlay(), which gives each one a new id.
 */
#include "Document/TextOverlay.h"
#include "Document/TextStyle.h"
#include "Document/TimedItems.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Weight = TextStyle::FontWeight;

// Holds only what differs between presets. Font family, text colour and stroke are the same in all
// four and stand in the comparison itself.
struct PresetCase {
    const char* name;
    const TextStyle& style;
    double fontSize;
    Weight weight;
    RGBAColor background;
    double padding;
    double cornerRadius;
    ShadowStyle shadow;
};

TEST(TextStyle, PresetsHoldTheirValues)
{
    const PresetCase cases[] = {
        {"default", TextStyle::standard(), 64, Weight::bold, {0, 0, 0, 0}, 24, 12, ShadowStyle::subtle},
        {"titleCard", TextStyle::titleCard(), 96, Weight::heavy, {0, 0, 0, 0.55}, 32, 16, ShadowStyle::premium},
        {"lowerThird", TextStyle::lowerThird(), 42, Weight::semibold, {0.7, 0.38, 1.0, 0.85}, 18, 8, ShadowStyle::subtle},
        {"caption", TextStyle::caption(), 36, Weight::semibold, {0, 0, 0, 0.7}, 14, 6, ShadowStyle::subtle},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole style, so a field with an unexpected value fails even if the table
        // has no column for it. The values follow the order in which TextStyle declares its
        // members.
        EXPECT_EQ(c.style, (TextStyle{"SF Pro Display", c.fontSize, c.weight, RGBAColor::white, c.background, c.padding,
                                      c.cornerRadius, StrokeStyle::none, c.shadow}));
        expectRoundTrip(c.style);
    }
    // No stroke means width 0 with an opaque black colour, so code must look at the width and not
    // at the colour's alpha.
    EXPECT_EQ(StrokeStyle::none, (StrokeStyle{0, RGBAColor{0, 0, 0, 1}}));
}

// The stroke is written out in full although its width is 0. The decoder requires that key, so
// leaving it out for a style without a stroke would make the file unreadable.
TEST(TextStyle, TitleCardIsWrittenWithItsNineKeys)
{
    const auto text = encodeDocument(TextStyle::titleCard());
    ASSERT_TRUE(text);
    const Json json = Json::parse(*text);
    // Catches a key that was added or dropped without being named in the checks below.
    EXPECT_EQ(json.size(), 9u);
    EXPECT_EQ(json["fontFamily"], "SF Pro Display");
    EXPECT_EQ(json["fontWeight"], "heavy");
    EXPECT_EQ(json["stroke"], Json::parse(R"({"width": 0, "color": {"r": 0, "g": 0, "b": 0, "a": 1}})"));
    EXPECT_EQ(json["shadow"], toJson(ShadowStyle::premium));
    EXPECT_EQ(json["backgroundColor"], Json::parse(R"({"r": 0, "g": 0, "b": 0, "a": 0.55})"));
}

// The family is plain text to the encoder and decoder: an empty name and one with characters
// outside ASCII come back unchanged, and no fallback font is put in their place.
TEST(TextStyle, KeepsAnyFontFamilyAsWritten)
{
    for (const char* family : {"SF Pro Display", "DejaVu Sans", "", "Ünïcode ⁄ Family"}) {
        TextStyle style = TextStyle::lowerThird();
        style.fontFamily = family;
        expectRoundTrip(style);
    }
}

// Pins the order of the weights as well as their names, from lightest to heaviest. Lookup by name
// is exact: another capitalisation or a CSS-like number gives no value.
TEST(TextStyle, FontWeightsByRawValue)
{
    const std::string_view names[] = {"ultraLight", "thin", "light", "regular", "medium",
                                      "semibold",   "bold", "heavy", "black"};
    const auto weights = allCases<Weight>();
    // The names are read by the weights' index, so the counts have to agree first; a new weight
    // fails here until its name is added.
    ASSERT_EQ(weights.size(), std::size(names));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        EXPECT_EQ(rawValue(weights[i]), names[i]);
        EXPECT_EQ(fromRawValue<Weight>(names[i]), weights[i]);
    }
    EXPECT_EQ(fromRawValue<Weight>("Bold"), std::nullopt);
    EXPECT_EQ(fromRawValue<Weight>("700"), std::nullopt);
}

// The renderer keys drawn overlays on the style: every field must reach both the hash
// and the equality.
TEST(TextStyle, EveryFieldChangesHashAndEquality)
{
    using Change = void (*)(TextStyle&);
    // Each change must move its field away from the standard style's value, or the test would
    // compare equal styles. For example, the size goes from 64 to 65 and the corner radius from 12
    // to 13. The stroke's colour counts even while its width is 0.
    const std::pair<const char*, Change> changes[] = {
        {"fontFamily", [](TextStyle& s) { s.fontFamily = "DejaVu Sans"; }},
        {"fontSize", [](TextStyle& s) { s.fontSize = 65; }},
        {"fontWeight", [](TextStyle& s) { s.fontWeight = Weight::black; }},
        {"color", [](TextStyle& s) { s.color.r = 0.5; }},
        {"backgroundColor", [](TextStyle& s) { s.backgroundColor.a = 0.1; }},
        {"backgroundPadding", [](TextStyle& s) { s.backgroundPadding = 0; }},
        {"backgroundCornerRadius", [](TextStyle& s) { s.backgroundCornerRadius = 13; }},
        {"stroke width", [](TextStyle& s) { s.stroke.width = 2; }},
        {"stroke colour", [](TextStyle& s) { s.stroke.color.b = 1; }},
        {"shadow", [](TextStyle& s) { s.shadow = ShadowStyle::dramatic; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TextStyle changed = TextStyle::standard();
        change(changed);
        EXPECT_NE(changed, TextStyle::standard());
        EXPECT_NE(hashValue(changed), hashValue(TextStyle::standard()));
    }
    // 0.0 and -0.0 compare equal but differ in their bits. A hash taken from the raw bits would
    // give equal styles different hashes, and a lookup by style would then miss its entry.
    TextStyle negativeZero = TextStyle::standard();
    negativeZero.stroke.width = -0.0;
    EXPECT_EQ(negativeZero, TextStyle::standard());
    EXPECT_EQ(hashValue(negativeZero), hashValue(TextStyle::standard()));
}

// A missing key, an unknown name and a value of the wrong type all fail; none is replaced by a
// default. The error names the path of the innermost fault, as in "$.stroke.color".
TEST(TextStyle, DecodesStrictly)
{
    Json style = toJson(TextStyle::standard());
    Json withoutStroke = style;
    withoutStroke.erase("stroke");
    expectDecodeFails<TextStyle>(withoutStroke.dump(), "$.stroke");
    for (const char* weight : {"Bold", "700"}) {
        // A fresh copy for each name keeps the earlier damage out of the next check.
        Json wrongWeight = style;
        wrongWeight["fontWeight"] = weight;
        expectDecodeFails<TextStyle>(wrongWeight.dump(), "$.fontWeight");
    }
    Json numericWeight = style;
    numericWeight["fontWeight"] = 700;
    expectDecodeFails<TextStyle>(numericWeight.dump(), "$.fontWeight");
    Json strokeWithoutColor = style;
    strokeWithoutColor["stroke"].erase("color");
    expectDecodeFails<TextStyle>(strokeWithoutColor.dump(), "$.stroke.color");
}

// Start and duration are in seconds and are taken as given, including zero or negative lengths.
// Because of the random id, two calls with the same arguments give overlays that are not equal.
TextOverlay overlay(std::string text, double start, double duration,
                    TextOverlay::Position position = TextOverlay::Position::middleCenter)
{
    return TextOverlay{Uuid::random(), std::move(text), {{start}, {duration}}, TextStyle::titleCard(), position,
                       TextOverlay::Animation::fadeIn};
}

// Points are fractions of the picture, with y growing downwards. The outer columns and rows keep a
// margin of 0.08, so the far side is 1 - 0.08 = 0.92. The lower third uses the left margin but
// sits at 0.78, above the bottom row.
TEST(TextOverlay, AnchorsTheTextBlockCentre)
{
    using P = TextOverlay::Position;
    const std::pair<P, NormalizedPoint> anchors[] = {
        {P::topLeft, {0.08, 0.08}},     {P::topCenter, {0.5, 0.08}},      {P::topRight, {0.92, 0.08}},
        {P::middleLeft, {0.08, 0.5}},   {P::middleCenter, {0.5, 0.5}},    {P::middleRight, {0.92, 0.5}},
        {P::bottomLeft, {0.08, 0.92}},  {P::bottomCenter, {0.5, 0.92}},   {P::bottomRight, {0.92, 0.92}},
        {P::lowerThird, {0.08, 0.78}},
    };
    // Makes a new position fail until it has a row here; the loop also needs equal counts, and
    // checks that the table follows the enum's order.
    ASSERT_EQ(allCases<P>().size(), std::size(anchors));
    for (std::size_t i = 0; i < std::size(anchors); ++i) {
        SCOPED_TRACE(rawValue(anchors[i].first));
        EXPECT_EQ(allCases<P>()[i], anchors[i].first);
        EXPECT_EQ(anchor(anchors[i].first), anchors[i].second);
    }
    EXPECT_EQ(fromRawValue<P>("middleCenter"), P::middleCenter);
    EXPECT_EQ(fromRawValue<P>("center"), std::nullopt);
}

TEST(TextOverlay, AnimationsByRawValue)
{
    using A = TextOverlay::Animation;
    // Compares the full list, so both the number of animations and their order are fixed.
    EXPECT_EQ(allCases<A>(), (std::array{A::none, A::fadeIn, A::slideUp, A::slideLeft, A::zoom, A::typewriter}));
    EXPECT_EQ(fromRawValue<A>("typewriter"), A::typewriter);
    EXPECT_EQ(fromRawValue<A>("FadeIn"), std::nullopt);
}

// Gives the texts instead of the overlays, so that expectations can be written without the random
// ids. They keep the order in which activeAt() yields them.
std::vector<std::string> textsAt(const std::vector<TextOverlay>& overlays, double t)
{
    std::vector<std::string> texts;
    for (const TextOverlay& shown : activeAt(overlays, ProjectTime{t}))
        texts.push_back(shown.text);
    return texts;
}

// The end is exclusive: "title" runs from 2 to 5 and is gone at 5, while "label" runs from 4 to 14
// and is gone at 14. A length of zero or less is never shown, not even at the start time itself,
// which the cases at 3 and 5 check.
TEST(TextOverlay, IsOnScreenFromItsStartUntilJustBeforeItsEnd)
{
    const std::vector<TextOverlay> overlays = {overlay("title", 2, 3), overlay("label", 4, 10), overlay("never", 3, 0),
                                               overlay("backwards", 5, -2)};
    const std::pair<double, std::vector<std::string>> cases[] = {
        {1.999, {}},  {2, {"title"}}, {4.999, {"title", "label"}}, {5, {"label"}},
        {3, {"title"}}, {14, {}},
    };
    for (const auto& [t, texts] : cases) {
        SCOPED_TRACE(t);
        EXPECT_EQ(textsAt(overlays, t), texts);
    }
}

TEST(TextOverlay, RoundTripsAndComparesEveryField)
{
    const TextOverlay first = overlay("Chapter 1 — “Intro” / setup", 1.25, 4, TextOverlay::Position::lowerThird);
    expectRoundTrip(first);
    // Empty text, a negative start and a zero length are kept as they are; the decoder does not
    // correct them.
    expectRoundTrip(overlay("", -1, 0));
    TextOverlay otherId = first;
    otherId.id = Uuid::random();
    EXPECT_NE(otherId, first);
    TextOverlay otherFamily = first;
    otherFamily.style.fontFamily = "Inter";
    EXPECT_NE(otherFamily, first);
    // A change inside the nested style has to reach the overlay's own hash too.
    EXPECT_NE(hashValue(otherFamily), hashValue(first));

    const auto text = encodeDocument(first);
    ASSERT_TRUE(text);
    const Json json = Json::parse(*text);
    EXPECT_EQ(json["position"], "lowerThird");
    EXPECT_EQ(json["animation"], "fadeIn");
    // Times are written as objects holding seconds, not as bare numbers.
    EXPECT_EQ(json["timeRange"], Json::parse(R"({"start": {"seconds": 1.25}, "duration": {"seconds": 4}})"));
    EXPECT_EQ(json.size(), 6u);
}

TEST(TextOverlay, DecodesStrictly)
{
    const Json json = toJson(overlay("x", 0, 1));
    for (const char* key : {"id", "text", "timeRange", "style", "position", "animation"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        expectDecodeFails<TextOverlay>(missing.dump(), std::string("$.") + key);
    }
    Json center = json;
    center["position"] = "center";
    expectDecodeFails<TextOverlay>(center.dump(), "$.position");
    Json deepFault = json;
    // A number written as a string is refused and not converted, even three levels down.
    deepFault["style"]["shadow"]["opacity"] = "0.5";
    expectDecodeFails<TextOverlay>(deepFault.dump(), "$.style.shadow.opacity");
}

} // namespace
