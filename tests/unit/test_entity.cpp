// Angle rules, the degree/radian factors, the bearing rule and the scripted
// object's return to its start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "navigation/Entity.h"

namespace {

// At most one turn is added or taken away, so 725 is stored as 365 and -400 as -40, both outside 0
// to 360. The upper end is folded too: 360 becomes 0, while 720 stops at 360.
TEST(Entity, HeadingFoldsOnceIntoOneTurn)
{
    struct Case { double in; double stored; };
    const Case cases[] = {
        {0.0, 0.0}, {359.5, 359.5}, {360.0, 0.0}, {-90.0, 270.0},
        {725.0, 365.0}, {-400.0, -40.0}, {720.0, 360.0}, {-360.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Entity e;
        e.setHeading(c.in);
        EXPECT_DOUBLE_EQ(e.getHeading(), c.stored);
        // The factor is 3.1415 / 180. It applies to the stored angle, not to the one passed in.
        EXPECT_DOUBLE_EQ(e.getHeadingRadians(), c.stored * 0.01745277777777778);
    }
}

// Both ends of the range are kept, so 180 and -180 stay as they are and folding starts beyond
// them: 181 becomes -179. With a single fold, 600 ends at 240, still out of range.
TEST(Entity, PitchAndRollFoldOnceIntoHalfTurns)
{
    struct Case { double in; double stored; };
    const Case cases[] = {
        {180.0, 180.0}, {-180.0, -180.0}, {181.0, -179.0}, {-181.0, 179.0},
        {600.0, 240.0}, {-600.0, -240.0}, {45.5, 45.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Entity e;
        e.setPitch(c.in);
        e.setRoll(c.in);
        EXPECT_DOUBLE_EQ(e.getPitch(), c.stored);
        EXPECT_DOUBLE_EQ(e.getPitchRadians(), c.stored * 0.01745277777777778);
        EXPECT_DOUBLE_EQ(e.getRoll(), c.stored);
        EXPECT_DOUBLE_EQ(e.getRollRadians(), c.stored * 0.01745277777777778);
    }
}

TEST(Entity, RadiansUsePiAs3point1415)
{
    Entity e;
    e.setHeading(90.0);
    EXPECT_NEAR(e.getHeadingRadians(), 1.57075, 1e-12);
    // The gap to the true quarter turn is about 4.6e-5, so this fails if the factor is changed to
    // a more exact pi. The bearings expected further down depend on the same factor.
    EXPECT_GT(std::fabs(e.getHeadingRadians() - 1.5707963267948966), 1e-5);
    EXPECT_NEAR(kDegToRad * kRadToDeg, 1.0, 1e-15);
}

TEST(Entity, PositionIsHeldAsFloats)
{
    Entity e;
    e.setPosition(0.1, -2.5, 1e10);
    // The comparison uses 0.1f because the double 0.1 is rounded when stored and no longer equals
    // the value passed in.
    EXPECT_EQ(e.getX(), 0.1f);
    EXPECT_EQ(e.getY(), -2.5f);
    EXPECT_EQ(e.getZ(), 1e10f);
    e.setSpeed(0.3f);
    EXPECT_EQ(e.getSpeed(), static_cast<double>(0.3f));
}

// The angle is asin of the whole part of dx over the divisor, and the signs of dx and dz pick the
// quarter. With angle a, ahead right gives a, behind right 180 - a, behind left 180 + a and ahead
// left 360 - a. Ahead is negative z, and a dz of 0 counts as ahead. For dx -7.9 and dz 3 with
// divisor 10, asin(0.7) is about 44.428, giving 224.428.
TEST(Entity, BearingFollowsTheWholePartOfDx)
{
    struct Case { const char* name; Position to; double divisor; double heading; double tolerance; };
    // Length of a step of 10 in both x and z, about 14.142. The caller supplies the divisor, so a
    // row may pass one that is not the exact distance.
    const double diagonal = std::sqrt(200.0);
    const Case cases[] = {
        {"diagonal ahead right", {10, 0, -10}, diagonal, 45.0013272, 1e-6},
        {"under one unit of dx", {0.5f, 0, 10}, 10.0, 180.0, 0.0},
        {"straight left", {-10, 0, 0}, 10.0, 269.9973456, 1e-6},
        {"straight behind", {0, 0, 5}, 5.0, 180.0, 0.0},
        {"straight ahead", {0, 0, -5}, 5.0, 0.0, 0.0},
        {"dx 10.9 counts 10", {10.9f, 0, -0.001f}, 10.9, 66.5553456, 1e-4},
        {"behind left, dx -7.9 counts 7", {-7.9f, 0, 3}, 10.0, 224.4283143, 1e-6},
        {"behind right", {10, 0, 10}, diagonal, 180.0 - 45.0013272, 1e-6},
        {"ahead left", {-10, 0, -10}, diagonal, 360.0 - 45.0013272, 1e-6},
        // asin(1) times the factor is 90.0027, not 90.
        {"straight right", {10, 0, 0}, 10.0, 90.0026544, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity e;
        e.headTowards(Position{0, 0, 0}, c.to, c.divisor);
        EXPECT_NEAR(e.getHeading(), c.heading, c.tolerance);
    }
}

TEST(Entity, BearingFromAnOffsetStart)
{
    Entity e;
    // The difference is -10 in x and -10 in z, the "ahead left" case from the table above. The
    // change in height does not alter the bearing.
    e.headTowards(Position{100, 5, -50}, Position{90, 7, -60}, std::sqrt(200.0));
    EXPECT_NEAR(e.getHeading(), 360.0 - 45.0013272, 1e-6);
}

// Identical or vertically stacked points give a horizontal distance of 0. The old heading must
// survive that, and a NaN divisor as well, or the stored angle would become unusable.
TEST(Entity, ZeroDivisorKeepsTheHeading)
{
    Entity e;
    e.setHeading(123.0);
    e.headTowards(Position{1, 2, 3}, Position{1, 50, 3}, 0.0);
    EXPECT_DOUBLE_EQ(e.getHeading(), 123.0);
    e.headTowards(Position{1, 2, 3}, Position{1, 2, 3}, std::nan(""));
    EXPECT_DOUBLE_EQ(e.getHeading(), 123.0);
}

TEST(ScriptedObject, ResetToStartFacesTheSecondWaypoint)
{
    struct Case {
        const char* name;
        std::vector<WaypointAction> waypoints;
        Position position;
        double heading;
        float remaining;
    };
    // None of the rows computes this value, so finding it afterwards proves that the heading was
    // left alone.
    const double keep = 123.0;  // heading before the reset
    // The distance to the second waypoint is measured in all three axes and also serves as the
    // bearing's divisor. The climbing row therefore gives asin(10 / 17.32), about 35.27 degrees,
    // not the 45 of a flat diagonal. A waypoint straight above has a length of 10, so its heading
    // is set to 0; two equal waypoints have length 0 and keep the old one.
    const Case cases[] = {
        {"no waypoints: origin, heading 0", {}, {0, 0, 0}, 0.0, 0.0f},
        {"one waypoint: there, heading kept", {{5, 6, 7, 30, 0, 0}}, {5, 6, 7}, keep, 0.0f},
        {"straight ahead", {{0, 50, 0, 100, 0, 0}, {0, 50, -1000, 150, 0, 0}}, {0, 50, 0}, 0.0, 1000.0f},
        {"climbing diagonal uses the full length",
         {{0, 0, 0, 1, 0, 0}, {10, 10, -10, 1, 0, 0}}, {0, 0, 0},
         std::asin(10.0 / std::sqrt(300.0)) * kRadToDeg, static_cast<float>(std::sqrt(300.0))},
        {"second straight above: bearing 0", {{1, 2, 3, 1, 0, 0}, {1, 12, 3, 1, 0, 0}}, {1, 2, 3}, 0.0, 10.0f},
        {"two equal waypoints: heading kept", {{4, 4, 4, 1, 0, 0}, {4, 4, 4, 1, 0, 0}}, {4, 4, 4}, keep, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedObject o;
        EXPECT_EQ(o.waypointCount, 0);
        EXPECT_STREQ(o.name(), "");
        EXPECT_STREQ(o.modelFileName(), "");
        for (std::size_t i = 0; i < c.waypoints.size(); ++i) o.waypoints[i] = c.waypoints[i];
        // The count is held apart from the waypoints themselves, so both have to be filled in
        // before the reset.
        o.waypointCount = static_cast<int>(c.waypoints.size());
        o.setHeading(keep);
        o.setPitch(12.0);
        o.setRoll(-7.0);
        o.setSpeed(55.0f);
        // Stale values go into each field first, so a reset that forgets one of them shows up
        // below.
        o.currentWaypoint = 3;
        o.remainingDistance = 99.0f;
        o.setPosition(-1, -1, -1);

        o.resetToStart();

        EXPECT_EQ(o.getX(), c.position.x);
        EXPECT_EQ(o.getY(), c.position.y);
        EXPECT_EQ(o.getZ(), c.position.z);
        EXPECT_NEAR(o.getHeading(), c.heading, 1e-9);
        EXPECT_FLOAT_EQ(o.remainingDistance, c.remaining);
        EXPECT_EQ(o.getSpeed(), 0.0);
        // The index goes back to -1, not 0, even when there are no waypoints.
        EXPECT_EQ(o.currentWaypoint, -1);
        // Pitch and roll are not part of the reset and keep the values set before it.
        EXPECT_EQ(o.getPitch(), 12.0);
        EXPECT_EQ(o.getRoll(), -7.0);
    }
}

TEST(Entity, NamesAreCutTo79Characters)
{
    Entity e;
    std::string longName(100, 'n');
    e.setName(longName.c_str());
    e.setModelFileName("glider.obj");
    // The result is turned into a std::string so that the text is compared, not an address. Of the
    // 100 characters the first 79 remain.
    EXPECT_EQ(std::string(e.name()), longName.substr(0, 79));
    EXPECT_STREQ(e.modelFileName(), "glider.obj");
}

}  // namespace
