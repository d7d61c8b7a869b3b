// The navigator's discrete moves, movement modes and flight model, driven by
// a fake millisecond clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "navigation/Navigator.h"

namespace {

// Position in world units, angles in degrees.
struct Pose {
    double x, y, z, heading, pitch, roll;
};

// A tolerance of 0.0 asks for exact equality, which suits a pose that no step has changed.
void expectPose(Viewpoint* v, const Pose& p, double tolerance)
{
    EXPECT_NEAR(v->getX(), p.x, tolerance);
    EXPECT_NEAR(v->getY(), p.y, tolerance);
    EXPECT_NEAR(v->getZ(), p.z, tolerance);
    EXPECT_NEAR(v->getHeading(), p.heading, tolerance);
    EXPECT_NEAR(v->getPitch(), p.pitch, tolerance);
    EXPECT_NEAR(v->getRoll(), p.roll, tolerance);
}

TEST(Navigator, StartsFrozenWithTheStartValues)
{
    // The clock is made before the navigator, which takes its first tick from it on construction.
    test::FakeClock clock;
    Navigator nav;
    EXPECT_TRUE(nav.isFrozen());
    EXPECT_EQ(nav.getSpeed(), 77.0);
    EXPECT_EQ(nav.getPathPitch(), 0.0);
    EXPECT_EQ(nav.getIncidenceAngle(), 10.0);
    EXPECT_EQ(nav.getVerticalSpeed(), 0.0);
    expectPose(nav.getViewpoint(), {0, 30, 100, 0, 0, 0}, 0.0);
    nav.toggleFreeze();
    EXPECT_FALSE(nav.isFrozen());
    nav.toggleFreeze();
    EXPECT_TRUE(nav.isFrozen());
}

// Each case starts from a new navigator at (0, 30, 100). At roll 90 the stick's pitch step goes
// into the heading, by the sine and cosine of the roll. Strafing turns by 1.57 and not by exactly
// a quarter turn; cos(1.57) is about 0.0008, more than the tolerance of 1e-4, so the expected
// values use 1.57 too. Moving forward 10 at pitch 30 covers the full 10 horizontally and climbs 10
// * sin(30) = 5 besides: the horizontal part is not shortened by the pitch.
TEST(Navigator, DiscreteMovesActOnTheViewpoint)
{
    struct Case {
        const char* name;
        std::function<void(Navigator&)> act;
        Pose expected;
    };
    const Case cases[] = {
        {"heading step folds past 360", [](Navigator& n) { n.headingStep(370); }, {0, 30, 100, 10, 0, 0}},
        {"stick pitch without roll", [](Navigator& n) { n.stickPitchStep(2); }, {0, 30, 100, 0, 2, 0}},
        {"stick pitch at roll 90 turns",
         [](Navigator& n) { n.rollStep(90); n.stickPitchStep(1); },
         {0, 30, 100, 1.0, std::cos(90 * kDegToRad), 90}},
        {"roll step folds", [](Navigator& n) { n.rollStep(200); }, {0, 30, 100, 0, 0, -160}},
        {"strafe left at heading 0",
         [](Navigator& n) { n.strafeLeft(1); },
         {std::sin(-1.57), 30, 100 - std::cos(-1.57), 0, 0, 0}},
        {"strafe right at heading 90",
         [](Navigator& n) { n.headingStep(90); n.strafeRight(2); },
         {2 * std::sin(90 * kDegToRad + 1.57), 30, 100 - 2 * std::cos(90 * kDegToRad + 1.57), 90, 0, 0}},
        {"up and down", [](Navigator& n) { n.moveUp(5); n.moveDown(1.5); }, {0, 33.5, 100, 0, 0, 0}},
        {"forward climbing to the right",
         [](Navigator& n) { n.headingStep(90); n.stickPitchStep(30); n.moveForward(10.0f); },
         {10 * std::sin(90 * kDegToRad), 30 + 10 * std::sin(30 * kDegToRad),
          100 - 10 * std::cos(90 * kDegToRad), 90, 30, 0}},
        {"backward undoes forward",
         [](Navigator& n) { n.headingStep(30); n.stickPitchStep(-10); n.moveForward(4.0f); n.moveBackward(4.0f); },
         {0, 30, 100, 30, -10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        Navigator nav;
        c.act(nav);
        expectPose(nav.getViewpoint(), c.expected, 1e-4);
        EXPECT_EQ(nav.getSpeed(), 77.0);  // no move touches the flight model
    }
}

// Modes 1 to 4 move forward, back, left and right; 0 and 5 stand still. The distance is per call
// and not per elapsed time: the clock advances once, yet both steps move, so mode 1 ends at z =
// 100 - 0.6 = 99.4. The navigator is never unfrozen here, and the speed of the flight model stays
// as it was.
TEST(Navigator, MovementModeStepsEveryFrameEvenWhenFrozen)
{
    // The step is the float 0.3 widened: 0.30000001192092896.
    const double step = static_cast<double>(0.3f);
    struct Case { int mode; double dx, dz; };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, -step},
        {2, 0, step},
        {3, std::sin(-1.57) * step, -std::cos(-1.57) * step},
        {4, std::sin(1.57) * step, -std::cos(1.57) * step},
        {5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test::FakeClock clock;
        Navigator nav;
        nav.setMovementMode(c.mode);
        clock.advance(20);
        nav.step();
        nav.step();
        Viewpoint* v = nav.getViewpoint();
        EXPECT_NEAR(v->getX(), 2 * c.dx, 1e-5);
        EXPECT_NEAR(v->getZ(), 100 + 2 * c.dz, 1e-5);
        EXPECT_FLOAT_EQ(v->getY(), 30.0f);
        EXPECT_EQ(nav.getSpeed(), 77.0);
    }
}

// From the start values with the viewpoint level: lift 4446.75, drag
// 8229.367, net 1770.633, acceleration 0.708253, path angle -1.4828373 rad.
TEST(Navigator, FirstIntegratingStepFromTheStartValues)
{
    // The wrap case starts 512 ticks before 2^32 and ends at 488; the unsigned difference is still
    // 1000.
    struct Case { const char* name; platform::Tick start; platform::Tick elapsed; double timeStep; };
    const Case cases[] = {
        {"one second", 1000, 1000, 1.0},
        {"half a second", 1000, 500, 0.5},
        {"five seconds are capped to one", 1000, 5000, 1.0},
        {"across the tick wrap", 0xFFFFFE00u, 1000, 1.0},
        {"no time at all", 1000, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(c.start);
        Navigator nav;
        nav.toggleFreeze();
        clock.advance(c.elapsed);
        nav.step();

        // The speed is updated first and the distance uses the new speed. For half a second that
        // is 77 + 0.354 = 77.354, and a distance of 38.677.
        double speed = 77.0 + c.timeStep * 0.7082530536299543;
        double d = c.timeStep * speed;
        EXPECT_NEAR(nav.getSpeed(), speed, 1e-9);
        // The path angle comes from the forces alone, so it is the same for all time steps, even
        // for zero. The incidence angle drops from its start value of 10 to 0 because the
        // viewpoint is level.
        EXPECT_NEAR(nav.getPathPitch(), -84.96282303489501, 1e-9);
        EXPECT_NEAR(nav.getPathAngle(), -1.4828372698006815, 1e-12);
        EXPECT_EQ(nav.getIncidenceAngle(), 0.0);
        Viewpoint* v = nav.getViewpoint();
        EXPECT_FLOAT_EQ(v->getX(), 0.0f);
        EXPECT_FLOAT_EQ(v->getY(), static_cast<float>(30.0 + std::sin(-1.4828372698006815) * d));
        // The whole distance goes into z, without the cosine of the path angle, while y takes its
        // sine.
        EXPECT_FLOAT_EQ(v->getZ(), static_cast<float>(100.0 - d));
    }
    // Rounded: about 77.708 forward and 77.41 down in one second.
    test::FakeClock clock;
    Navigator nav;
    nav.toggleFreeze();
    clock.advance(1000);
    nav.step();
    EXPECT_NEAR(nav.getSpeed(), 77.708, 5e-4);
    EXPECT_NEAR(nav.getViewpoint()->getY(), 30 - 77.41, 5e-3);
}

// A frozen step leaves the stored tick alone, and unfreezing does not reset it either. The 3000 ms
// spent frozen are therefore still pending at the first unfrozen step, where the cap cuts them to
// one second.
TEST(Navigator, FrozenStepsKeepTheLastTick)
{
    test::FakeClock clock;
    Navigator nav;
    clock.advance(3000);
    nav.step();
    EXPECT_EQ(nav.getSpeed(), 77.0);
    EXPECT_EQ(nav.getPathPitch(), 0.0);
    expectPose(nav.getViewpoint(), {0, 30, 100, 0, 0, 0}, 0.0);

    // The pause still counts (capped to one second) once unfrozen.
    nav.toggleFreeze();
    nav.step();
    EXPECT_NEAR(nav.getSpeed(), 77.0 + 0.7082530536299543, 1e-9);
    // The unfrozen step took the tick: the next one without time passing
    // integrates nothing.
    nav.step();
    EXPECT_NEAR(nav.getSpeed(), 77.0 + 0.7082530536299543, 1e-9);
}

// Speeds outside 50 to 200 are set to the nearer limit, and the limits themselves are kept. With
// no time passed the distance is zero, so z stays at 100 and any change of speed comes from the
// limits.
TEST(Navigator, SpeedLimitsActBeforeIntegrating)
{
    struct Case { double before; double after; };
    const Case cases[] = {{30.0, 50.0}, {230.0, 200.0}, {120.0, 120.0}, {50.0, 50.0}, {200.0, 200.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        test::FakeClock clock;
        Navigator nav;
        nav.setSpeed(c.before);
        nav.toggleFreeze();
        nav.step();  // no time has passed: only the limits act
        EXPECT_EQ(nav.getSpeed(), c.after);
        EXPECT_FLOAT_EQ(nav.getViewpoint()->getZ(), 100.0f);
    }
}

// The heading changes by a tenth of the roll per second: 30 degrees for half a second gives 1.5. A
// left roll would give -3, which folds to 357.
TEST(Navigator, RollTurnsTheHeadingOverTheTimeStep)
{
    struct Case { double roll; platform::Tick elapsed; double heading; };
    const Case cases[] = {{30.0, 1000, 3.0}, {-30.0, 1000, 357.0}, {30.0, 500, 1.5}, {0.0, 1000, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll);
        test::FakeClock clock;
        Navigator nav;
        nav.rollStep(c.roll);
        nav.toggleFreeze();
        clock.advance(c.elapsed);
        nav.step();
        EXPECT_NEAR(nav.getViewpoint()->getHeading(), c.heading, 1e-9);
    }
}

// The counterpart of the first step above, where weight exceeds lift and the path points down.
// Here the pitch of 20 raises the lift until the vertical force is positive, so the path angle is
// positive and the viewpoint climbs.
TEST(Navigator, PathAngleFollowsTheSignOfTheVerticalForce)
{
    test::FakeClock clock;
    Navigator nav;
    nav.setThrust(30000.0f);
    nav.stickPitchStep(20.0);  // lift well above weight
    nav.toggleFreeze();
    clock.advance(100);
    nav.step();
    // The path pitch is still 0 when this step begins, so the incidence equals the viewpoint's
    // pitch.
    EXPECT_NEAR(nav.getIncidenceAngle(), 20.0, 1e-12);
    EXPECT_GT(nav.getPathAngle(), 0.0);
    EXPECT_GT(nav.getViewpoint()->getY(), 30.0f);
}

}  // namespace
