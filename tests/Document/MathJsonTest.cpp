/*
 * Pins the project-file JSON of the math types in both directions. Values go out through toJson()
 * or encodeDocument() and must come back equal through expectRoundTrip(), while
 * expectDecodeFails() feeds in broken text and checks which path the error names. A change to a
 * key, a kind name or a required member therefore shows up here.
 */
#include "Document/Codec/MathJson.h"
#include "Math/EasingCurve.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

TEST(MathJson, RoundTripsEveryMathValue)
{
    expectRoundTrip(ProjectTime::zero);
    // Seventeen significant digits are enough to identify a double exactly, so a writer that
    // rounds would fail here.
    expectRoundTrip(ProjectTime{-12.345678901234567});
    // The negative duration here and the coordinates outside 0 to 1 below must come back
    // unchanged: the codec does not clamp or normalize.
    expectRoundTrip(TimeRange{ProjectTime{10}, ProjectTime{-2.5}});
    expectRoundTrip(NormalizedPoint{1.2, -0.1});
    expectRoundTrip(NormalizedRect{0.1, 0.2, -0.3, 4});
    for (const EasingCurve& curve : {EasingCurve::linear, EasingCurve::spring, EasingCurve::appleStandard,
                                     EasingCurve{EasingCurve::Kind::bezier, -1, 2, 3.5, -4}})
        expectRoundTrip(curve);
}

TEST(MathJson, WritesTheDocumentedShapes)
{
    struct Case { const char* name; Json written; const char* expected; };
    const Case cases[] = {
        {"range", toJson(TimeRange{ProjectTime{10}, ProjectTime{2.5}}),
         R"({"duration": {"seconds": 2.5}, "start": {"seconds": 10}})"},
        {"cinematic", toJson(EasingCurve::cinematic), R"({"kind": "cinematic", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1})"},
        {"zero", toJson(ProjectTime::zero), R"({"seconds": 0})"},
        {"rect", toJson(NormalizedRect::unit), R"({"x": 0, "y": 0, "width": 1, "height": 1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, Json::parse(c.expected));
    }
    // Comparing parsed values says nothing about key order, so the text itself is searched:
    // duration comes before start.
    const auto text = encodeDocument(TimeRange{ProjectTime{10}, ProjectTime{2.5}});
    ASSERT_TRUE(text);
    EXPECT_LT(text->find("duration"), text->find("start"));
}

TEST(MathJson, DecodesStrictly)
{
    expectDecodeFails<ProjectTime>("{}", "$.seconds");
    expectDecodeFails<ProjectTime>(R"({"seconds": "1"})", "$.seconds");
    expectDecodeFails<TimeRange>(R"({"start": {"seconds": 1}, "duration": {}})", "$.duration.seconds");
    // The unknown key "end" does not make up for the missing duration.
    expectDecodeFails<TimeRange>(R"({"start": {"seconds": 1}, "end": {"seconds": 2}})", "$.duration");
    expectDecodeFails<NormalizedPoint>(R"({"x": 0.5})", "$.y");
    expectDecodeFails<NormalizedPoint>(R"([0.5, 0.5])", "$");
    expectDecodeFails<NormalizedRect>(R"({"x": 0, "y": 0, "width": 1, "height": true})", "$.height");
    expectDecodeFails<EasingCurve>(R"({"kind": "bounce", "p1x": 0, "p1y": 0, "p2x": 1, "p2y": 1})", "$.kind");
    // Kind names are case-sensitive, so "Linear" is refused just as "bounce" is.
    expectDecodeFails<EasingCurve>(R"({"kind": "Linear", "p1x": 0, "p1y": 0, "p2x": 1, "p2y": 1})", "$.kind");
    expectDecodeFails<EasingCurve>(R"({"kind": "linear", "p1x": 0, "p1y": 0, "p2x": 1})", "$.p2y");
}

} // namespace
