/*
 * Drives the particle engine with cursor positions and time steps, and checks the list of live
 * particles it returns. An engine keeps its particles and the last cursor position between calls,
 * so the order of updates matters: the first one after creation or reset() only stores the
 * position. Where new particles start and how they drift varies, so the tests check ranges, or
 * compare a particle with its own earlier state.
 */
#include "Effects/ParticleEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Width 10 and opacity 0.6 are the numbers behind the expected sizes, spreads and opacities below.
CursorTrailConfig trail(std::int64_t length = 30, bool fadeOut = true)
{
    CursorTrailConfig c;
    c.isEnabled = true;
    c.trailLength = length;
    c.trailWidth = 10;
    c.color = RGBAColor{1, 0.5, 0, 0.6};
    c.fadeOut = fadeOut;
    return c;
}

TEST(ParticleEngine, ShedsUpToThreeParticlesPerMove)
{
    struct Case {
        const char* name;
        double dx;
        double dy;
        std::size_t shed;
    };
    // The counts fit 1 + distance / 5 rounded down, with a limit of 3: 9.9 px gives 2 and 10 px
    // gives 3. The distance is the straight line, as 3 and 4 make 5.
    const Case cases[] = {
        {"no movement", 0, 0, 1}, {"4 px", 4, 0, 1}, {"5 px", 3, 4, 2}, {"9.9 px", 0, 9.9, 2},
        {"10 px", 6, 8, 3},       {"12 px", 12, 0, 3}, {"a long jump", 900, 900, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleEngine engine(100);
        EXPECT_TRUE(engine.update(50, 50, 0, trail()).empty()) << "the first update only notes the cursor";
        EXPECT_EQ(engine.update(50 + c.dx, 50 + c.dy, 0, trail()).size(), c.shed);
    }
}

TEST(ParticleEngine, NewParticlesStartNearTheCursorAndDriftAgainstTheMotion)
{
    ParticleEngine engine(100);
    engine.update(100, 100, 0, trail());
    const std::vector<Particle> particles = engine.update(112, 100, 0, trail());  // dt 0: nothing moves yet
    ASSERT_EQ(particles.size(), 3u);
    for (const Particle& p : particles) {
        EXPECT_LE(std::abs(p.x - 112), 3.0);  // spread 0.3 × width 10
        EXPECT_LE(std::abs(p.y - 100), 3.0);
        // The factor 0.95 is the slowdown per update, already applied once even at dt 0, so it is
        // divided out. With dx = 12 the pull is 0.3 × 12 = 3.6, and the range is -13.6 to 6.4.
        EXPECT_GE(p.vx / 0.95, -10 - 3.6 - 1e-9);  // drift in ±10, minus 0.3 × dx
        EXPECT_LE(p.vx / 0.95, 10 - 3.6 + 1e-9);
        EXPECT_LE(std::abs(p.vy / 0.95), 10 + 1e-9);
        EXPECT_EQ(p.life, 1);
        EXPECT_EQ(p.size, 10);
        EXPECT_DOUBLE_EQ(p.opacity, 0.6);
    }
}

TEST(ParticleEngine, ParticlesMoveShrinkFadeAndDieAfterTheTrailLength)
{
    ParticleEngine engine(100);
    const double dt = 1.0 / 60;
    engine.update(0, 0, dt, trail());
    const Particle shed = engine.update(1, 0, 0, trail()).at(0);
    const Particle moved = engine.update(1, 0, dt, trail()).at(0);  // the cursor rests: nothing new is shed
    // The step uses the speed from before this update's slowdown, so the move comes first.
    EXPECT_DOUBLE_EQ(moved.x, shed.x + shed.vx * dt);
    EXPECT_DOUBLE_EQ(moved.vx, shed.vx * 0.95);
    // The loss is dt × 60 / trail length, here 1/30. The opacity follows the life: 29/30 × 0.6 =
    // 0.58.
    EXPECT_DOUBLE_EQ(moved.life, 1 - 1.0 / 30);
    EXPECT_DOUBLE_EQ(moved.size, 10 * (1 - 0.5 * dt));
    EXPECT_DOUBLE_EQ(moved.opacity, (1 - 1.0 / 30) * 0.6);

    // It dies in the first update that leaves its life at 0 or below: with 1/30 lost per
    // update that is the 30th (or the 31st, should rounding leave a sliver), half a second in.
    double life = 1;
    int expectedUpdates = 0;
    // Repeats the subtraction step by step instead of dividing, so that rounding builds up as it
    // does in the engine.
    while (life > 0) {
        life -= dt * 60 / 30;
        ++expectedUpdates;
    }
    ParticleEngine single(1);  // the cap keeps the resting cursor from shedding a second one
    single.update(0, 0, 0, trail());
    ASSERT_EQ(single.update(0, 0, 0, trail()).size(), 1u);
    int updates = 0;
    do {
        ++updates;
        // Ends the test if the particle never dies or keeps being replaced, which would otherwise
        // loop forever.
        ASSERT_LT(updates, 100);
    } while (!single.update(0, 0, dt, trail()).empty());
    EXPECT_EQ(updates, expectedUpdates);
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 31);
}

TEST(ParticleEngine, CapResetAndDisabledTrail)
{
    ParticleEngine engine(4);
    engine.update(0, 0, 0, trail());
    // Each of these moves could shed 3, so without the cap the second would leave 6 particles.
    engine.update(20, 0, 0, trail());
    EXPECT_EQ(engine.update(40, 0, 0, trail()).size(), 4u) << "at most maxParticles are alive";

    CursorTrailConfig off = trail();
    off.isEnabled = false;
    // A step of one second would cost 60 / 30 = 2 lives and kill every particle if the disabled
    // trail still aged them.
    EXPECT_TRUE(engine.update(500, 500, 1, off).empty());
    EXPECT_EQ(engine.particles().size(), 4u) << "a disabled trail changes nothing";
    EXPECT_EQ(engine.update(40, 0, 0, trail()).size(), 4u) << "nor does it move the remembered cursor";

    engine.reset();
    EXPECT_TRUE(engine.particles().empty());
    // The jump from 40 to 80 would shed particles if the old position had survived the reset.
    EXPECT_TRUE(engine.update(80, 0, 0, trail()).empty()) << "after a reset the first update sheds nothing";

    ParticleEngine zeroLength(10);
    zeroLength.update(0, 0, 0, trail(0));
    EXPECT_TRUE(zeroLength.update(1, 0, 0, trail(0)).empty()) << "a zero trail length keeps no particle";
}

} // namespace
