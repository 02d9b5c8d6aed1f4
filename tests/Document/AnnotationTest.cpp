/*
 * Tests how annotations are stored as JSON, compared, and chosen for a given time. The helper
 * fills in fixed values and leaves kind, time range and the optional end point to each test. A
 * valid annotation is turned into JSON, one member is changed or removed, and decoding must then
 * succeed or fail at the path of that member. The last test uses activeAt to check which marks
 * show at a given second.
 */
#include "Document/Annotation.h"
#include "Document/TimedItems.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Each call makes a new random id, so two annotations built from the same arguments still differ.
// Tests that need equal ones copy or decode an existing one.
Annotation annotation(Annotation::AnnotationKind kind, double start, double duration,
                      std::optional<NormalizedPoint> end = std::nullopt)
{
    return Annotation{Uuid::random(), kind,  {{start}, {duration}}, {0.3, 0.4}, end, {1, 0.2, 0.2, 1},
                      3,              0.05, Annotation::AnnotationAnimation::drawIn};
}

TEST(Annotation, EndPositionIsWrittenOnlyWhenPresent)
{
    const Annotation circle = annotation(Annotation::AnnotationKind::circle, 2, 1);
    expectRoundTrip(circle);
    expectRoundTrip(annotation(Annotation::AnnotationKind::arrow, 0, 5, NormalizedPoint{0.9, 0.1}));
    expectRoundTrip(annotation(Annotation::AnnotationKind::arrow, 0, 5));

    Json json = toJson(circle);
    // Eight members are written when there is no end point; with one there would be nine.
    EXPECT_EQ(json.size(), 8u);
    EXPECT_FALSE(json.contains("endPosition"));
    // An explicit null has to read the same as a missing member.
    json["endPosition"] = nullptr;
    const auto fromNull = decodeValue<Annotation>(json);
    ASSERT_TRUE(fromNull) << fromNull.error().description();
    EXPECT_EQ(*fromNull, circle);

    // An end point at (0, 0) is a real value, not the same as none. The copy keeps the id, so the
    // end point is the only difference that equality and hash can see.
    const Annotation atOrigin = annotation(Annotation::AnnotationKind::arrow, 0, 5, NormalizedPoint{0, 0});
    Annotation withoutEnd = atOrigin;
    withoutEnd.endPosition.reset();
    EXPECT_NE(withoutEnd, atOrigin);
    EXPECT_NE(hashValue(withoutEnd), hashValue(atOrigin));
    EXPECT_EQ(toJson(atOrigin)["endPosition"], Json::parse(R"({"x": 0, "y": 0})"));
}

TEST(Annotation, KindsAndAnimationsMatchTheirRawValuesExactly)
{
    using K = Annotation::AnnotationKind;
    using A = Annotation::AnnotationAnimation;
    // The extra parentheses stop the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(allCases<K>(), (std::array{K::arrow, K::circle, K::rectangle, K::highlight, K::underline}));
    EXPECT_EQ(allCases<A>(), (std::array{A::none, A::fadeIn, A::drawIn, A::pulse}));
    EXPECT_EQ(fromRawValue<K>("underline"), K::underline);
    EXPECT_EQ(fromRawValue<A>("drawIn"), A::drawIn);
    for (const char* wrong : {"draw", "drawin", "DrawIn"})
        EXPECT_EQ(fromRawValue<A>(wrong), std::nullopt) << wrong;

    // Each broken document starts from a fresh valid one with a single fault, so the reported path
    // can point only at that member.
    Json capitalised = toJson(annotation(K::rectangle, 0, 1));
    capitalised["kind"] = "Rectangle";
    expectDecodeFails<Annotation>(capitalised.dump(), "$.kind");
    Json badAnimation = toJson(annotation(K::rectangle, 0, 1));
    badAnimation["animation"] = "Pulse";
    expectDecodeFails<Annotation>(badAnimation.dump(), "$.animation");
    Json missingSize = toJson(annotation(K::rectangle, 0, 1));
    missingSize.erase("size");
    expectDecodeFails<Annotation>(missingSize.dump(), "$.size");
    // The end point may be left out, but one that is present must be complete.
    Json badEnd = toJson(annotation(K::arrow, 0, 1, NormalizedPoint{1, 1}));
    badEnd["endPosition"].erase("y");
    expectDecodeFails<Annotation>(badEnd.dump(), "$.endPosition.y");
}

TEST(Annotation, ShowsFromStartUntilJustBeforeEnd)
{
    // The first mark covers 2 up to but not including 3. The second has a negative length and
    // would end at 1.5, before it starts, so it must stay hidden even at 2.999, when its start has
    // passed.
    const std::vector<Annotation> marks = {annotation(Annotation::AnnotationKind::highlight, 2, 1),
                                           annotation(Annotation::AnnotationKind::underline, 2.5, -1)};
    const std::pair<double, std::vector<Annotation>> cases[] = {
        {1.999, {}}, {2, {marks[0]}}, {2.999, {marks[0]}}, {3, {}}};
    for (const auto& [t, shown] : cases) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(activeAt(marks, ProjectTime{t}) == shown);
    }
}

} // namespace
