// Framing maths: a bounding sphere placed in front of the eye is seen whole,
// from any direction and for any window shape; the heading that sees the
// front of one-sided triangles; the key step after framing; the examine
// orbit keeps its centre in view and orbits the model after the eye moved.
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

// Two triangles of a square of edge 2 centred on `centre`, counter-clockwise
// seen from the side `normal` (a unit axis) points to.
void addSquare(FacingSum& facing, const std::array<double, 3>& centre, const std::array<double, 3>& normal)
{
    // Two axes across the square with u x v = normal.
    const std::array<double, 3> u = std::abs(normal[1]) > 0.5 ? std::array<double, 3>{0, 0, normal[1]}
                                                               : std::array<double, 3>{-normal[2], 0, normal[0]};
    const std::array<double, 3> v = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                                     normal[0] * u[1] - normal[1] * u[0]};
    std::array<float, 3> corner[4];
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            corner[k][i] = static_cast<float>(centre[i] + signs[k][0] * u[i] + signs[k][1] * v[i]);
    facing.addTriangle(corner[0].data(), corner[1].data(), corner[2].data());
    facing.addTriangle(corner[0].data(), corner[2].data(), corner[3].data());
}

TEST(Framing, HeadingSeesTheFrontOfOneSidedTriangles)
{
    const struct {
        const char* name;
        std::array<double, 3> normal;
        double eyeSide;   // the heading from the eye across to the model
        double expected;  // the heading that looks against the normal
    } cases[] = {
        {"facing +z, eye behind it", {0, 0, 1}, 180.0, 0.0},
        {"facing -z, eye behind it", {0, 0, -1}, 0.0, 180.0},
        {"facing +x, eye behind it", {1, 0, 0}, 90.0, 270.0},
        {"facing +x, eye edge-on", {1, 0, 0}, 0.0, 270.0},
        {"facing -x, eye a third of the way round", {-1, 0, 0}, 30.0, 90.0},
        {"facing +z, eye in front", {0, 0, 1}, 0.0, 0.0},
        {"facing +z, eye in front a little askew", {0, 0, 1}, 20.0, 20.0},
        {"facing +z, eye in front the other way askew", {0, 0, 1}, 340.0, 340.0},
        {"facing up, seen from above anyway", {0, 1, 0}, 123.0, 123.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FacingSum facing;
        addSquare(facing, {5.0, -2.0, 7.0}, c.normal);
        EXPECT_NEAR(facing.area, 4.0, 1e-6);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(facing.vector[i], 4.0 * c.normal[i], 1e-6);
        const double heading = framingHeading(facing, c.eyeSide, -30.0);
        EXPECT_NEAR(heading, c.expected, 1e-9);
        // Looking down along the heading, the square shows its front.
        const std::array<double, 3> look = viewDirection(heading, -30.0);
        EXPECT_LE(look[0] * c.normal[0] + look[1] * c.normal[1] + look[2] * c.normal[2], 0.0);
    }
}

TEST(Framing, ClosedOrBalancedModelsKeepTheEyesSide)
{
    FacingSum cube;
    for (const std::array<double, 3>& n : {std::array<double, 3>{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                           {0, 0, 1}, {0, 0, -1}})
        addSquare(cube, {n[0], 3.0 + n[1], -4.0 + n[2]}, n);
    EXPECT_NEAR(cube.area, 24.0, 1e-6);
    FacingSum lopsided = cube;  // a small one-sided sign beside the cube
    addSquare(lopsided, {0.0, 3.0, 2.0}, {0, 0, 1});
    for (double eyeSide : {0.0, 90.0, 180.0, 225.0, 359.0}) {
        SCOPED_TRACE(eyeSide);
        EXPECT_EQ(framingHeading(cube, eyeSide, -30.0), eyeSide);
        EXPECT_EQ(framingHeading(FacingSum{}, eyeSide, -30.0), eyeSide);
    }
    // A seventh of the area one-sided: turned to its front from behind, not
    // from a side that sees it at a slant.
    EXPECT_EQ(framingHeading(lopsided, 0.0, -30.0), 0.0);
    EXPECT_EQ(framingHeading(lopsided, 60.0, -30.0), 60.0);
    EXPECT_NEAR(framingHeading(lopsided, 180.0, -30.0), 0.0, 1e-9);

    // A broken triangle adds nothing.
    FacingSum broken;
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, std::nanf(""), 0};
    broken.addTriangle(a, b, c);
    EXPECT_EQ(broken.area, 0.0);
    EXPECT_EQ(broken.vector, (std::array<double, 3>{0, 0, 0}));
}

// Key repeat of X: the first press, then after 0.66 s about 25 a second.
double secondsHeldFor(int presses)
{
    return presses <= 1 ? 0.0 : 0.66 + (presses - 2) / 25.0;
}

TEST(Framing, HeldKeyReachesTheFramedModelInAboutTwoSeconds)
{
    for (double radius : {0.5, 17.3, 4000.0}) {
        SCOPED_TRACE(radius);
        const double distance = framingDistance(radius, kFov, 4.0 / 3.0);
        const double step = framedKeyStep(distance);
        // To the near side of the sphere, and on to its centre.
        const int toSurface = static_cast<int>(std::ceil((distance - radius) / step));
        const int toCentre = static_cast<int>(std::ceil(distance / step));
        EXPECT_GT(secondsHeldFor(toSurface), 1.0);
        EXPECT_LT(secondsHeldFor(toSurface), 2.2);
        EXPECT_LT(secondsHeldFor(toCentre), 2.6);
    }
}

// The model's centre in the eye's view: normalised device coordinates.
std::array<double, 3> seenAt(const Viewpoint& eye, const std::array<double, 3>& p)
{
    return project(p, {eye.getX(), eye.getY(), eye.getZ()}, eye.getHeading(), eye.getPitch(), 1.0);
}

TEST(ExamineOrbit, AfterTheEyeMovedOrbitsAboutTheModel)
{
    const BoundingSphere model{{30.0, 5.0, -40.0}, 10.0};
    const double distance = framingDistance(model.radius, kFov, 1.0);
    Viewpoint eye;
    eye.setHeading(20.0);
    eye.setPitch(-30.0);
    const std::array<double, 3> framed = framingEye(model, 20.0, -30.0, kFov, 1.0);
    eye.setPosition(framed[0], framed[1], framed[2]);
    ExamineOrbit orbit;
    orbit.setCentre(model.centre, distance);

    const double h = 20.0 * kPi / 180.0;
    const struct {
        const char* name;
        std::array<double, 3> move;  // added to the framed eye position
    } moves[] = {
        {"strafed right", {4.0 * std::cos(h), 0.0, 4.0 * std::sin(h)}},
        {"strafed left and climbed", {-3.0 * std::cos(h), 2.0, -3.0 * std::sin(h)}},
        {"moved forward", {0.5 * distance * std::sin(h), 0.0, -0.5 * distance * std::cos(h)}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        eye.setHeading(20.0);
        eye.setPitch(-30.0);
        eye.setPosition(framed[0] + m.move[0], framed[1] + m.move[1], framed[2] + m.move[2]);
        ASSERT_TRUE(orbit.eyeMoved(eye));
        orbit.syncToEye(eye, &model.centre);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(orbit.centre()[i], model.centre[i], 1e-9);
        const double range = distanceBetween(eye, model.centre);
        EXPECT_NEAR(orbit.distance(), range, 1e-3);
        const std::array<double, 3> seen = seenAt(eye, model.centre);
        orbit.orbit(eye, 35.0, 12.0);
        orbit.orbit(eye, -80.0, -20.0);
        // Turned about the model's centre: as far from it, which stays
        // where it was in the view.
        EXPECT_NEAR(distanceBetween(eye, model.centre), range, 1e-3);
        const std::array<double, 3> after = seenAt(eye, model.centre);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], seen[i], 1e-4);
        EXPECT_FALSE(orbit.eyeMoved(eye));
    }

    // A pan moves the centre off the model; the next drag keeps it there.
    orbit.pan(eye, 0.2, 0.0);
    const std::array<double, 3> panned = orbit.centre();
    orbit.syncToEye(eye, &model.centre);
    EXPECT_EQ(orbit.centre(), panned);

    // Turned away from the model: the point of the view ray nearest to it;
    // with the model behind, the point ahead at the last distance.
    eye.setPosition(model.centre[0], model.centre[1], model.centre[2] + 50.0);
    eye.setHeading(50.0);
    eye.setPitch(0.0);
    orbit.syncToEye(eye, &model.centre);
    const std::array<double, 3> look = viewDirection(50.0, 0.0);
    const double along = -50.0 * look[2];
    EXPECT_NEAR(orbit.distance(), along, 1e-3);
    EXPECT_NEAR(orbit.centre()[0], eye.getX() + look[0] * along, 1e-3);
    eye.setHeading(180.0);
    orbit.syncToEye(eye, &model.centre);
    EXPECT_NEAR(orbit.distance(), along, 1e-3);
    EXPECT_NEAR(orbit.centre()[2], eye.getZ() + along, 1e-3);
}

}  // namespace
