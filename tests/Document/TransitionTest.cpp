/*
 * Pins the behaviour of transitions in a document: the fixed strings tied to each kind, how
 * progress is eased, what equality compares and what the JSON decoder accepts. Tables of cases
 * drive the first two tests, with a trace naming the failing row. The codec test goes both ways,
 * from value to JSON and back, then feeds input that has to be refused at a given path.
 */
#include "Document/Transition.h"

#include "Document/Codec/MathJson.h"
#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TransitionKind, NamesSymbolsAndCategories)
{
    struct Case { TransitionKind kind; const char* raw; const char* name; const char* symbol; const char* category; };
    const Case cases[] = {
        {TransitionKind::none, "none", "None", "scissors", "Cut"},
        {TransitionKind::crossDissolve, "crossDissolve", "Cross Dissolve", "circle.lefthalf.filled", "Dissolve"},
        {TransitionKind::fade, "fade", "Fade to Black", "moon.fill", "Dissolve"},
        {TransitionKind::fadeToWhite, "fadeToWhite", "Fade to White", "sun.max.fill", "Dissolve"},
        {TransitionKind::slideLeft, "slideLeft", "Slide Left", "arrow.left", "Slide"},
        {TransitionKind::slideRight, "slideRight", "Slide Right", "arrow.right", "Slide"},
        {TransitionKind::slideUp, "slideUp", "Slide Up", "arrow.up", "Slide"},
        {TransitionKind::slideDown, "slideDown", "Slide Down", "arrow.down", "Slide"},
        {TransitionKind::wipeLeft, "wipeLeft", "Wipe Left", "arrow.left.to.line", "Wipe"},
        {TransitionKind::wipeRight, "wipeRight", "Wipe Right", "arrow.right.to.line", "Wipe"},
        {TransitionKind::wipeUp, "wipeUp", "Wipe Up", "arrow.up.to.line", "Wipe"},
        {TransitionKind::wipeDown, "wipeDown", "Wipe Down", "arrow.down.to.line", "Wipe"},
        {TransitionKind::irisIn, "irisIn", "Iris In", "circle.circle", "Iris"},
        {TransitionKind::irisOut, "irisOut", "Iris Out", "circle.circle.fill", "Iris"},
        {TransitionKind::zoomIn, "zoomIn", "Zoom In", "plus.magnifyingglass", "Zoom"},
        {TransitionKind::zoomOut, "zoomOut", "Zoom Out", "minus.magnifyingglass", "Zoom"},
    };
    const auto all = allCases<TransitionKind>();
    // This has to be an ASSERT: the loop indexes cases by the position in all, so a kind added
    // without a row here would read past the table.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        // Ties the order of allCases to the order of the table, not only its contents.
        EXPECT_EQ(all[i], c.kind);
        EXPECT_EQ(rawValue(c.kind), c.raw);
        EXPECT_EQ(displayName(c.kind), c.name);
        EXPECT_EQ(symbolName(c.kind), c.symbol);
        EXPECT_EQ(category(c.kind), c.category);
    }
    EXPECT_EQ(fromRawValue<TransitionKind>("fade"), TransitionKind::fade);
    // Raw values match by exact letter case, and an unknown one gives nullopt instead of a default
    // kind.
    EXPECT_EQ(fromRawValue<TransitionKind>("Fade"), std::nullopt);
}

TEST(Transition, EasesItsClampedProgress)
{
    struct Case { Transition transition; double p; double expected; };
    const Transition eased{TransitionKind::crossDissolve, ProjectTime{1}, EasingCurve::easeInOut};
    // Progress is clamped to 0...1 before easing, so 1.5 gives 1 and -0.5 gives 0. NaN counts as
    // finished and gives 1. Inside the range the curve shows: 0.25 eases to 0.125, while the
    // linear none returns 0.5 unchanged.
    const Case cases[] = {
        {Transition::none, 0.5, 0.5},
        {eased, 0.25, 0.125},
        {eased, 1.5, 1},
        {eased, -0.5, 0},
        {eased, std::nan(""), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(c.transition.easedProgress(c.p), c.expected);
    }
}

TEST(Transition, ComparesIgnoredControlPointsToo)
{
    Transition a{TransitionKind::fade, ProjectTime{0.5}, EasingCurve::easeIn};
    Transition b = a;
    // A preset curve such as easeIn does not use its control points, so changing one makes the
    // values unequal yet leaves the eased result the same.
    b.easing.p1x = 0.1;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.easedProgress(0.3), b.easedProgress(0.3));
    EXPECT_EQ(Transition::none, (Transition{TransitionKind::none, ProjectTime{0}, EasingCurve::linear}));
}

TEST(Transition, RoundTripsAndDecodesStrictly)
{
    // The control points are written even for a linear curve, which has no use for them.
    EXPECT_EQ(toJson(Transition::none),
              Json::parse(R"({"duration": {"seconds": 0}, "easing": {"kind": "linear", "p1x": 0.65, "p1y": 0, "p2x": 0.35, "p2y": 1}, "kind": "none"})"));
    expectRoundTrip(Transition::none);
    // A negative duration passes through the codec as it is; decoding does not clamp it.
    expectRoundTrip(Transition{TransitionKind::zoomOut, ProjectTime{-1.25}, EasingCurve::appleStandard});
    // A missing key is an error at that key's path, not a reason to fall back to a default curve.
    expectDecodeFails<Transition>(R"({"kind": "none", "duration": {"seconds": 0.5}})", "$.easing");
    // Only the kind is wrong here, so the reported path can come from nothing else.
    expectDecodeFails<Transition>(
        R"({"kind": "dissolve", "duration": {"seconds": 0.5}, "easing": {"kind": "linear", "p1x": 0, "p1y": 0, "p2x": 1, "p2y": 1}})",
        "$.kind");
}

} // namespace
