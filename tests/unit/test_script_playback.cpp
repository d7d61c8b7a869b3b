// Waypoint playback over a fake millisecond clock: legs, speeds, the script
// clock, the wrap of the tick counter and the degenerate scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestSupport.h"
#include "core/Viewer.h"
#include "scripting/ScriptRunner.h"

namespace {

ScriptRunner& runner()
{
    test::engine();
    return *Viewer::instance().scriptRunner();
}

// Loads the script (clock stopped, object at its start) and lets one step
// take the fake clock's tick.
ScriptedObject& loadAndSync(const std::string& text)
{
    ScriptRunner& r = runner();
    test::writeFile("play.scr", text);
    test::MessageRecorder quiet;
    testing::internal::CaptureStdout();  // the reader's trace
    r.load("play.scr");
    testing::internal::GetCapturedStdout();
    r.playStep();
    return *r.getObject();
}

void startClock()
{
    if (Viewer::instance().isScriptClockRunning() != 1) Viewer::instance().toggleScriptClock();
}

void stopClock()
{
    if (Viewer::instance().isScriptClockRunning() == 1) Viewer::instance().toggleScriptClock();
}

// Steps every ms milliseconds until the object flies to the given waypoint
// index or stops; returns the milliseconds that took.
int flyUntil(test::FakeClock& clock, ScriptedObject& o, int waypoint, int ms, int limit)
{
    int elapsed = 0;
    while (o.currentWaypoint < waypoint && o.getSpeed() != 0.0 && elapsed < limit) {
        clock.advance(ms);
        elapsed += ms;
        runner().playStep();
    }
    return elapsed;
}

const char kThreeWaypoints[] =
    "[W][0,50,0]\nobjectFile none.obj\nspeed 100\n"
    "[W][0,50,-1000]\nspeed 150\n"
    "[W][500,80,-1500]\n";

TEST(ScriptPlayback, FliesTheThreeWaypointExample)
{
    test::FakeClock clock;
    ScriptedObject& o = loadAndSync(kThreeWaypoints);
    startClock();

    // The first running step starts the first leg without moving.
    runner().playStep();
    EXPECT_EQ(o.currentWaypoint, 1);
    EXPECT_EQ(o.getSpeed(), 100.0);
    EXPECT_EQ(o.getHeading(), 0.0);
    EXPECT_EQ(o.getPitch(), 0.0);
    EXPECT_EQ(o.getZ(), 0.0f);
    EXPECT_FLOAT_EQ(o.remainingDistance, 1000.0f);

    // 1000 units at 100 units a second, heading 0 (towards -z).
    int firstLeg = flyUntil(clock, o, 2, 1, 20000);
    EXPECT_NEAR(firstLeg, 10000, 5);
    EXPECT_NEAR(o.getZ(), -1000.0f, 0.3f);
    EXPECT_NEAR(o.getX(), 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(o.getY(), 50.0f);

    // The second leg: heading 45.0013 at speed 150, climbing at about 2.43
    // degrees over about 707.1 horizontal units.
    EXPECT_EQ(o.getSpeed(), 150.0);
    EXPECT_NEAR(o.getHeading(), 45.0013, 0.02);
    EXPECT_NEAR(o.getPitch(), 2.4295, 0.002);
    EXPECT_NEAR(o.remainingDistance, 707.1f, 0.3f);

    int secondLeg = flyUntil(clock, o, 3, 1, 20000);
    EXPECT_NEAR(secondLeg, 707.1 / 150 * 1000, 5);
    // The leg ends once the horizontal distance is flown: short of the
    // target's height by horizontal * dy / full.
    EXPECT_NEAR(o.getY(), 50.0f + 29.973f, 0.02f);
    EXPECT_LT(o.getY(), 79.99f);
    EXPECT_NEAR(o.getX(), 500.0f, 0.3f);
    EXPECT_NEAR(o.getZ(), -1500.0f, 0.3f);
    EXPECT_EQ(o.getSpeed(), 0.0);

    // Stopped after the last leg.
    Position end = o.getPosition();
    clock.advance(3000);
    runner().playStep();
    EXPECT_EQ(o.getX(), end.x);
    EXPECT_EQ(o.getY(), end.y);
    EXPECT_EQ(o.getZ(), end.z);
    stopClock();
}

TEST(ScriptPlayback, NothingMovesWhileTheClockIsStopped)
{
    test::FakeClock clock;
    ScriptedObject& o = loadAndSync(kThreeWaypoints);
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        runner().playStep();
    }
    EXPECT_EQ(o.getPosition().z, 0.0f);
    EXPECT_EQ(o.getSpeed(), 0.0);
    EXPECT_EQ(o.currentWaypoint, -1);

    // Mid-leg pause: the steps while stopped keep taking the tick, so the
    // first step after resuming covers one frame, not the pause.
    startClock();
    runner().playStep();
    clock.advance(1000);
    runner().playStep();
    EXPECT_FLOAT_EQ(o.getZ(), -100.0f);
    stopClock();
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        runner().playStep();
    }
    EXPECT_FLOAT_EQ(o.getZ(), -100.0f);
    startClock();
    clock.advance(100);
    runner().playStep();
    EXPECT_FLOAT_EQ(o.getZ(), -110.0f);
    stopClock();
}

TEST(ScriptPlayback, TickWrapGivesANormalStep)
{
    test::FakeClock clock(0xFFFFFF9Cu);  // 100 ms before the wrap
    ScriptedObject& o = loadAndSync(kThreeWaypoints);
    startClock();
    runner().playStep();
    clock.advance(200);
    runner().playStep();
    EXPECT_LT(clock.now(), 1000u);
    EXPECT_FLOAT_EQ(o.getZ(), -20.0f);
    stopClock();
}

TEST(ScriptPlayback, DegenerateScripts)
{
    struct Case {
        const char* name;
        std::string text;
        Position end;       // after 20 s of playback
        double pitch;       // on the last leg flown
        double heading;
    };
    const Case cases[] = {
        {"speed 0 stays on the leg forever", "[W][0,0,0]\nspeed 0\n[W][0,0,-100]\n", {0, 0, 0}, 0.0, 0.0},
        {"one waypoint never moves", "[W][5,6,7]\nspeed 50\n", {5, 6, 7}, 0.0, 0.0},
        {"no waypoints", "[T][010207][14:30:00]\n", {0, 0, 0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        ScriptedObject& o = loadAndSync(c.text);
        startClock();
        for (int i = 0; i < 200; ++i) {
            clock.advance(100);
            runner().playStep();
        }
        EXPECT_EQ(o.getX(), c.end.x);
        EXPECT_EQ(o.getY(), c.end.y);
        EXPECT_EQ(o.getZ(), c.end.z);
        EXPECT_EQ(o.getSpeed(), 0.0);
        EXPECT_EQ(o.getPitch(), c.pitch);
        EXPECT_EQ(o.getHeading(), c.heading);
        stopClock();
    }
}

// Legs with no horizontal extent keep the heading and climb or fall at
// +-90.0027 degrees. Steps of a whole second land the first leg's overshoot
// exactly under or over the next waypoint.
TEST(ScriptPlayback, VerticalAndDescendingLegs)
{
    struct Case {
        const char* name;
        std::string text;
        int leg;          // the waypoint flown to when checked
        double pitch;
        float climb;      // height change over the next 100 ms
        float forward;    // z change over the next 100 ms
    };
    const Case cases[] = {
        {"first leg straight up", "[W][0,0,0]\nspeed 10\n[W][0,100,0]\n", 1, 90.0026544, 1.0f, -1.0f},
        {"straight up", "[W][0,0,0]\nspeed 10\n[W][0,0,-10]\nspeed 10\n[W][0,100,-20]\n", 2, 90.0026544, 1.0f, -1.0f},
        {"straight down", "[W][0,100,0]\nspeed 10\n[W][0,100,-10]\nspeed 10\n[W][0,0,-20]\n", 2, -90.0026544, -1.0f, -1.0f},
        {"descending diagonal", "[W][0,100,0]\nspeed 10\n[W][0,100,-10]\nspeed 10\n[W][0,90,-30]\n", 2, -45.0013272,
         -0.7071147f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        ScriptedObject& o = loadAndSync(c.text);
        startClock();
        runner().playStep();
        flyUntil(clock, o, c.leg, 1000, 5000);
        ASSERT_EQ(o.currentWaypoint, c.leg);
        EXPECT_NEAR(o.getPitch(), c.pitch, 1e-6);
        EXPECT_EQ(o.getHeading(), 0.0);
        Position before = o.getPosition();
        clock.advance(100);
        runner().playStep();
        EXPECT_NEAR(o.getY() - before.y, c.climb, 1e-5);
        EXPECT_NEAR(o.getZ() - before.z, c.forward, 1e-5);
        EXPECT_EQ(o.getX(), 0.0f);
        stopClock();
    }
}

}  // namespace
