// Framing maths: a bounding sphere placed in front of the eye is seen whole,
// from any direction and for any window shape; the examine orbit keeps its
// centre in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "navigation/Entity.h"
#include "navigation/Framing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFov = 45.0;

// The view transform of the frame drawing (heading about y, then pitch
// about -x, no roll) and the canvas's perspective: normalised device
// coordinates of a world point, and its depth in front of the eye.
std::array<double, 3> project(const std::array<double, 3>& p, const std::array<double, 3>& eye,
                              double heading, double pitch, double aspect)
{
    const double h = heading * kPi / 180.0;
    const double a = -pitch * kPi / 180.0;
    const double x = p[0] - eye[0], y = p[1] - eye[1], z = p[2] - eye[2];
    // glRotate(heading, 0, 1, 0)
    const double x1 = std::cos(h) * x + std::sin(h) * z;
    const double z1 = -std::sin(h) * x + std::cos(h) * z;
    // glRotate(pitch, -1, 0, 0) = rotation by -pitch about x
    const double y2 = std::cos(a) * y - std::sin(a) * z1;
    const double z2 = std::sin(a) * y + std::cos(a) * z1;
    const double f = 1.0 / std::tan(kFov * kPi / 360.0);
    return {f / aspect * x1 / -z2, f * y2 / -z2, -z2};
}

TEST(Framing, SphereIsSeenWholeFromAnyDirection)
{
    const BoundingSphere sphere{{1500.0, 200.0, -2500.0}, 17.3};
    for (double aspect : {1.3, 0.5, 2.5}) {
        for (double heading = 0.0; heading < 360.0; heading += 30.0) {
            for (double pitch : {-80.0, -30.0, 0.0, 45.0, 85.0}) {
                SCOPED_TRACE(testing::Message() << "aspect " << aspect << " heading " << heading << " pitch " << pitch);
                const std::array<double, 3> eye = framingEye(sphere, heading, pitch, kFov, aspect);
                // The centre lands in the middle of the view.
                const std::array<double, 3> centre = project(sphere.centre, eye, heading, pitch, aspect);
                EXPECT_NEAR(centre[0], 0.0, 1e-9);
                EXPECT_NEAR(centre[1], 0.0, 1e-9);
                // Points all over the sphere stay inside the view, and the
                // sphere fills a fair part of its narrower side.
                double widest = 0.0;
                for (int i = 0; i < 400; ++i) {
                    const double t = std::acos(1.0 - 2.0 * (i + 0.5) / 400.0);
                    const double u = kPi * (1.0 + std::sqrt(5.0)) * i;
                    const std::array<double, 3> p = {sphere.centre[0] + sphere.radius * std::sin(t) * std::cos(u),
                                                      sphere.centre[1] + sphere.radius * std::cos(t),
                                                      sphere.centre[2] + sphere.radius * std::sin(t) * std::sin(u)};
                    const std::array<double, 3> ndc = project(p, eye, heading, pitch, aspect);
                    ASSERT_GT(ndc[2], 0.2);  // in front of the near plane
                    ASSERT_LE(std::abs(ndc[0]), 1.0);
                    ASSERT_LE(std::abs(ndc[1]), 1.0);
                    widest = std::max({widest, std::abs(ndc[0]), std::abs(ndc[1])});
                }
                EXPECT_GT(widest, 0.7);
            }
        }
    }
}

TEST(Framing, BoxGrowsAndGivesItsSphere)
{
    BoundingBox box;
    EXPECT_TRUE(box.empty);
    box.add(1.0, 2.0, 3.0);
    box.add(-1.0, 6.0, 3.0);
    box.add(std::nan(""), 100.0, 0.0);  // a broken vertex does not count
    BoundingBox other;
    other.add(0.0, 2.0, 7.0);
    box.add(other);
    box.add(BoundingBox{});
    EXPECT_FALSE(box.empty);
    EXPECT_EQ(box.min, (std::array<double, 3>{-1.0, 2.0, 3.0}));
    EXPECT_EQ(box.max, (std::array<double, 3>{1.0, 6.0, 7.0}));
    const BoundingSphere sphere = sphereAround(box);
    EXPECT_EQ(sphere.centre, (std::array<double, 3>{0.0, 4.0, 5.0}));
    EXPECT_NEAR(sphere.radius, std::sqrt(1.0 + 4.0 + 4.0), 1e-12);
}

TEST(Framing, ViewDirectionFollowsHeadingAndPitch)
{
    const struct {
        double heading, pitch;
        std::array<double, 3> direction;
    } cases[] = {
        {0, 0, {0, 0, -1}}, {90, 0, {1, 0, 0}}, {180, 0, {0, 0, 1}}, {270, 0, {-1, 0, 0}}, {0, 90, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        const std::array<double, 3> d = viewDirection(c.heading, c.pitch);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], c.direction[i], 1e-12) << c.heading << " " << c.pitch;
    }
}

double distanceBetween(const Viewpoint& eye, const std::array<double, 3>& p)
{
    return std::hypot(eye.getX() - p[0], eye.getY() - p[1], eye.getZ() - p[2]);
}

TEST(ExamineOrbit, OrbitKeepsTheCentreAheadDollyAndPanMoveIt)
{
    Viewpoint eye;
    ExamineOrbit orbit;
    orbit.setCentre({10.0, 0.0, -50.0}, 40.0);
    orbit.place(eye);
    EXPECT_NEAR(eye.getZ(), -10.0, 1e-4);

    orbit.orbit(eye, 90.0, 30.0);
    EXPECT_NEAR(eye.getHeading(), 90.0, 1e-9);
    EXPECT_NEAR(eye.getPitch(), 30.0, 1e-9);
    EXPECT_NEAR(distanceBetween(eye, orbit.centre()), 40.0, 1e-3);
    const std::array<double, 3> look = viewDirection(eye.getHeading(), eye.getPitch());
    for (int i = 0; i < 3; ++i) {
        const double ahead[3] = {eye.getX(), eye.getY(), eye.getZ()};
        EXPECT_NEAR(ahead[i] + look[i] * 40.0, orbit.centre()[i], 1e-3);
    }
    orbit.orbit(eye, -100.0, 200.0);  // heading wraps, pitch stops short of the pole
    EXPECT_NEAR(eye.getHeading(), 350.0, 1e-9);
    EXPECT_NEAR(eye.getPitch(), 89.0, 1e-9);

    orbit.dolly(eye, 1.0);
    EXPECT_NEAR(orbit.distance(), 36.0, 1e-9);
    orbit.dolly(eye, -2.0);
    EXPECT_NEAR(orbit.distance(), 36.0 / 0.81, 1e-9);
    for (int i = 0; i < 1000; ++i) orbit.dolly(eye, 5.0);
    EXPECT_GT(orbit.distance(), 0.0);

    Viewpoint flat;
    ExamineOrbit sideways;
    sideways.setCentre({0.0, 0.0, 0.0}, 10.0);
    sideways.orbit(flat, 0.0, 0.0);
    sideways.pan(flat, 0.5, 0.0);  // half the distance to the right
    EXPECT_NEAR(sideways.centre()[0], 5.0, 1e-9);
    EXPECT_NEAR(flat.getX(), 5.0, 1e-4);
    EXPECT_NEAR(flat.getZ(), 10.0, 1e-4);
    sideways.pan(flat, 0.0, 0.5);
    EXPECT_NEAR(sideways.centre()[1], 5.0, 1e-9);

    // After the eye moved by other means the centre is the point ahead.
    flat.setPosition(0.0, 0.0, 0.0);
    sideways.syncToEye(flat);
    EXPECT_NEAR(sideways.centre()[2], -10.0, 1e-9);
}

}  // namespace
