/*
 * Checks which rings ClickRippleEngine::ripples returns for a list of input events, a moment in
 * project time and a style. One test follows a single click from just before its ring starts to
 * just after it ends; the other picks out the events that ripple and turns rings off through the
 * style. Both build on style(), so its numbers are part of every expected radius and opacity.
 */
#include "Effects/ClickRippleEngine.h"

#include <gtest/gtest.h>

namespace {

using E = InputEvent;

ClickRippleStyle style(bool fadeOut = true)
{
    ClickRippleStyle s;
    s.isEnabled = true;
    s.color = RGBAColor{1, 1, 1, 0.8};
    s.maxRadius = 40;
    s.duration = 0.5;
    s.thickness = 4;
    s.fadeOut = fadeOut;
    return s;
}

TEST(ClickRippleEngine, RadiusAndOpacityOverTheRingsLife)
{
    const std::vector<InputEvent> events{E::LeftMouseDown{{1}, 100, 200}};
    struct Case {
        double time;
        bool fadeOut;
        std::optional<ActiveRipple> ripple;
    };
    // The click is at 1 and the ring lasts 0.5, so at 1.125 progress is 0.125 / 0.5 = 0.25, radius
    // 0.25 * 40 = 10 and opacity 0.8 * (1 - 0.25) = 0.6. Both ends belong to the ring: 1.0 and 1.5
    // still give one.
    const Case cases[] = {
        {0.99, true, std::nullopt},
        {1.0, true, ActiveRipple{100, 200, 0, 0, 0.8}},
        {1.125, true, ActiveRipple{100, 200, 0.25, 10, 0.6}},
        {1.25, true, ActiveRipple{100, 200, 0.5, 20, 0.4}},
        {1.5, true, ActiveRipple{100, 200, 1, 40, 0}},
        {1.51, true, std::nullopt},
        {1.25, false, ActiveRipple{100, 200, 0.5, 20, 0.8}},
        {1.5, false, ActiveRipple{100, 200, 1, 40, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << (c.fadeOut ? " fading" : " steady"));
        const std::vector<ActiveRipple> ripples = ClickRippleEngine::ripples(events, ProjectTime{c.time}, style(c.fadeOut));
        ASSERT_EQ(ripples.size(), c.ripple ? 1u : 0u);
        if (c.ripple) {
            EXPECT_EQ(ripples[0].originX, c.ripple->originX);
            EXPECT_EQ(ripples[0].originY, c.ripple->originY);
            EXPECT_DOUBLE_EQ(ripples[0].progress, c.ripple->progress);
            EXPECT_DOUBLE_EQ(ripples[0].radius, c.ripple->radius);
            EXPECT_NEAR(ripples[0].opacity, c.ripple->opacity, 1e-12);
        }
    }
}

TEST(ClickRippleEngine, OnlyMouseDownsOfAnEnabledStyleRipple)
{
    const std::vector<InputEvent> events{
        E::LeftMouseUp{{1}, 1, 1},    E::RightMouseDown{{1}, 2, 2}, E::Scroll{{1}, 3, 3, 0, 4},
        E::KeyDown{{1}, 6, "z", 0},   E::OtherMouseDown{{1.1}, 5, 5, 2}, E::LeftMouseDown{{0.8}, 6, 6},
        E::LeftMouseDown{{1.3}, 7, 7},  // not yet
    };
    const std::vector<ActiveRipple> ripples = ClickRippleEngine::ripples(events, ProjectTime{1.2}, style());
    ASSERT_EQ(ripples.size(), 3u);
    // Rings keep the order of the events, not of their times: the press at 0.8 is listed last and
    // comes out last.
    EXPECT_EQ(ripples[0].originX, 2);
    EXPECT_EQ(ripples[1].originX, 5);
    EXPECT_EQ(ripples[2].originX, 6);

    ClickRippleStyle off = style();
    off.isEnabled = false;
    EXPECT_TRUE(ClickRippleEngine::ripples(events, ProjectTime{1.2}, off).empty());
    // 1.1 is exactly the time of the OtherMouseDown, so its age and the duration are both zero
    // here.
    ClickRippleStyle instant = style();
    instant.duration = 0;  // a zero-length ring would have a NaN progress
    EXPECT_TRUE(ClickRippleEngine::ripples(events, ProjectTime{1.1}, instant).empty());
}

} // namespace
