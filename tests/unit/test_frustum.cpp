/*
 * Checks the planes that a projection and a modelview matrix yield, and the sphere and box tests
 * built on them. extractFrom has to run first, since it fills the planes that the other calls
 * read. With two identity matrices the volume is the cube from -1 to 1 on each axis, so the
 * expected values can be worked out by hand; later tests bring in a scale, a translation and a
 * perspective. classifySphere answers 0 for outside, 1 for wholly inside and 2 for crossing, while
 * boxVisible answers yes or no.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "visibility/Frustum.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Frustum identityFrustum()
{
    Frustum f;
    f.extractFrom(kIdentity, kIdentity);
    return f;
}

struct Point {
    float x, y, z;
};

// Signed distance from the plane, positive on the side of the view volume. It is in world units
// only while (a, b, c) has length 1.
float distanceTo(const FrustumPlane& p, Point q)
{
    return p.a * q.x + p.b * q.y + p.c * q.z + p.d;
}

}  // namespace

// The normals point inwards: Right is -x + 1, which is 0 at x = 1 and negative beyond it.
TEST(Frustum, IdentityMatricesGiveTheUnitCubeInPlaneOrder)
{
    const struct {
        Frustum::Plane plane;
        FrustumPlane expected;
    } cases[] = {
        {Frustum::Right, {-1, 0, 0, 1}}, {Frustum::Left, {1, 0, 0, 1}},
        {Frustum::Bottom, {0, 1, 0, 1}}, {Frustum::Top, {0, -1, 0, 1}},
        {Frustum::Far, {0, 0, -1, 1}},   {Frustum::Near, {0, 0, 1, 1}},
    };
    Frustum f = identityFrustum();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        const FrustumPlane& p = f.plane(c.plane);
        EXPECT_FLOAT_EQ(p.a, c.expected.a);
        EXPECT_FLOAT_EQ(p.b, c.expected.b);
        EXPECT_FLOAT_EQ(p.c, c.expected.c);
        EXPECT_FLOAT_EQ(p.d, c.expected.d);
    }
}

// The first plane the sphere crosses ends the search with 2. The sphere at y = 5 lies 4 outside
// Top, but its distance to Right is 1, equal to its radius, which already counts as crossing. At x
// = 2 the distance is -1, exactly minus the radius, and that counts as outside.
TEST(Frustum, ClassifiesSpheresWithTheFirstCrossingPlaneDeciding)
{
    const struct {
        const char* name;
        float center[3];
        float radius;
        int expected;
    } cases[] = {
        {"small sphere at the centre", {0, 0, 0}, 0.5f, 1},
        {"sphere larger than the cube", {0, 0, 0}, 2.0f, 2},
        {"beyond the right plane", {3, 0, 0}, 1.0f, 0},
        {"touching the right plane from outside", {2, 0, 0}, 1.0f, 0},
        {"crossing right before wholly above top", {0, 5, 0}, 1.0f, 2},
        {"beyond the near plane", {0, 0, -3}, 0.5f, 0},
        {"crossing the far plane only", {0, 0, 0.8f}, 0.5f, 2},
    };
    Frustum f = identityFrustum();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.classifySphere(c.center, c.radius), c.expected);
    }
}

// With half size 1, a centre at x = 2 puts the nearest corners at distance 0 from Right, so the
// box stays visible; at 2.001 they are at -0.001 and it is hidden.
TEST(Frustum, BoxIsHiddenOnlyWhenAllCornersAreOutsideOnePlane)
{
    const struct {
        const char* name;
        float center[3];
        float halfSize;
        bool expected;
    } cases[] = {
        {"wholly above the top plane", {0, 5, 0}, 1.0f, false},
        {"corners on the right plane count as inside", {2, 0, 0}, 1.0f, true},
        {"just beyond the right plane", {2.001f, 0, 0}, 1.0f, false},
        {"containing the whole volume", {0, 0, 0}, 10.0f, true},
        {"beyond the near plane", {0, 0, -4}, 1.0f, false},
        // Outside near an edge but straddling each plane on its own.
        {"conservative near an edge", {1.9f, 1.9f, 0}, 1.0f, true},
    };
    Frustum f = identityFrustum();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.boxVisible(c.center, c.halfSize), c.expected);
    }
}

TEST(Frustum, MultipliesProjectionByModelview)
{
    // Projection scales by 0.5 (volume -2..2); the modelview moves the world
    // by -10 in x, so the volume covers world x 8..12. The other order of
    // the product would give 18..22.
    const float proj[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    // Column-major as in OpenGL, so the translation sits in elements 12 to 14.
    const float modl[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, 0, 0, 1};
    Frustum f;
    f.extractFrom(proj, modl);
    const float inside[3] = {10, 0, 0};
    const float otherOrder[3] = {20, 0, 0};
    const float origin[3] = {0, 0, 0};
    EXPECT_EQ(f.classifySphere(inside, 0.5f), 1);
    EXPECT_EQ(f.classifySphere(otherOrder, 0.5f), 0);
    EXPECT_EQ(f.classifySphere(origin, 0.5f), 0);
    // Right is 6 - 0.5x before normalising; dividing by 0.5 gives 12 - x, which is 0 here. Left
    // likewise becomes x - 8, so x = 7 lies 1 outside.
    EXPECT_FLOAT_EQ(distanceTo(f.plane(Frustum::Right), {12, 0, 0}), 0.0f);
    EXPECT_FLOAT_EQ(distanceTo(f.plane(Frustum::Left), {7, 0, 0}), -1.0f);
}

TEST(Frustum, PerspectivePlanesAreNormalisedToWorldDistances)
{
    // gluPerspective(90, 1, 1, 100): the side planes are x = +-z, y = +-z.
    const float n = 1, fa = 100;
    const float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (fa + n) / (n - fa), -1,
                            0, 0, 2 * fa * n / (n - fa), 0};
    Frustum f;
    f.extractFrom(proj, kIdentity);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const FrustumPlane& p = f.plane(i);
        EXPECT_NEAR(std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c), 1.0f, 1e-6f);
    }
    const Point q{0, 0, -50};
    EXPECT_NEAR(distanceTo(f.plane(Frustum::Near), q), 49.0f, 1e-3f);
    EXPECT_NEAR(distanceTo(f.plane(Frustum::Far), q), 50.0f, 1e-3f);
    // The side planes stand at 45 degrees, so the point 50 ahead is 50 / sqrt(2) = 35.36 from
    // them. That is why radius 35 below is still inside and radius 36 crosses.
    EXPECT_NEAR(distanceTo(f.plane(Frustum::Right), q), 50.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(distanceTo(f.plane(Frustum::Top), q), 50.0f / std::sqrt(2.0f), 1e-3f);
    const float ahead[3] = {0, 0, -50};
    EXPECT_EQ(f.classifySphere(ahead, 35.0f), 1);
    EXPECT_EQ(f.classifySphere(ahead, 36.0f), 2);
}
