/*
 * Turns loaded geometry into an eye position, then moves that eye about a point. Boxes grow from
 * points or other boxes, sphereAround wraps one in a sphere, and framingEye backs away from the
 * sphere's centre against viewDirection. ExamineOrbit holds the centre and distance while the eye
 * holds heading and pitch; place derives the position from both. orbit, dolly and pan finish with
 * place, but setCentre does not move the eye.
 */
#include "navigation/Framing.h"

#include <algorithm>
#include <cmath>

#include "navigation/Entity.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Uses a fuller pi than Entity's 3.1415, so directions here start from the eye's degree getters
// and not its radian ones.
constexpr double kRadians = kPi / 180.0;
constexpr double kMaxPitch = 89.0;
constexpr double kMinDistance = 0.001;

}  // namespace

void BoundingBox::add(double x, double y, double z)
{
    // One NaN or infinite coordinate drops the whole point, which keeps it from spoiling the box.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const double p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (empty || p[i] < min[i]) min[i] = p[i];
        if (empty || p[i] > max[i]) max[i] = p[i];
    }
    // Cleared after the loop because the first point must set min and max on all three axes.
    empty = false;
}

void BoundingBox::add(const BoundingBox& other)
{
    if (other.empty) return;
    add(other.min[0], other.min[1], other.min[2]);
    add(other.max[0], other.max[1], other.max[2]);
}

BoundingSphere sphereAround(const BoundingBox& box)
{
    BoundingSphere sphere;
    if (box.empty) return sphere;
    double squared = 0.0;
    for (int i = 0; i < 3; ++i) {
        // A box from (0,0,0) to (2,4,4) gives centre (1,2,2), half sides 1, 2, 2 and radius 3.
        sphere.centre[i] = 0.5 * (box.min[i] + box.max[i]);
        const double half = 0.5 * (box.max[i] - box.min[i]);
        squared += half * half;
    }
    sphere.radius = std::sqrt(squared);
    return sphere;
}

std::array<double, 3> viewDirection(double heading, double pitch)
{
    const double h = heading * kRadians;
    const double p = pitch * kRadians;
    return {std::sin(h) * std::cos(p), std::sin(p), -std::cos(h) * std::cos(p)};
}

double framingDistance(double radius, double fovY, double aspect, double margin)
{
    // The narrower of the two half-angles decides: a sphere seen from d
    // spans asin(r / d) in every direction.
    const double halfY = 0.5 * fovY * kRadians;
    const double halfX = std::atan(std::tan(halfY) * (aspect > 0.0 ? aspect : 1.0));
    const double half = std::min(halfX, halfY);
    // With radius 1, fovY 60, aspect 1 and margin 1.1 the distance is 1.1 / sin(30 degrees) = 2.2.
    return radius * margin / std::sin(half);
}

std::array<double, 3> framingEye(const BoundingSphere& sphere, double heading, double pitch,
                                 double fovY, double aspect)
{
    const std::array<double, 3> forward = viewDirection(heading, pitch);
    const double distance = framingDistance(sphere.radius, fovY, aspect);
    return {sphere.centre[0] - forward[0] * distance, sphere.centre[1] - forward[1] * distance,
            sphere.centre[2] - forward[2] * distance};
}

void ExamineOrbit::setCentre(const std::array<double, 3>& centre, double distance)
{
    centre_ = centre;
    distance_ = std::max(distance, kMinDistance);
}

void ExamineOrbit::syncToEye(const Viewpoint& eye)
{
    const std::array<double, 3> forward = viewDirection(eye.getHeading(), eye.getPitch());
    centre_ = {eye.getX() + forward[0] * distance_, eye.getY() + forward[1] * distance_,
               eye.getZ() + forward[2] * distance_};
}

void ExamineOrbit::place(Viewpoint& eye) const
{
    const std::array<double, 3> forward = viewDirection(eye.getHeading(), eye.getPitch());
    eye.setPosition(centre_[0] - forward[0] * distance_, centre_[1] - forward[1] * distance_,
                    centre_[2] - forward[2] * distance_);
}

void ExamineOrbit::orbit(Viewpoint& eye, double dx, double dy) const
{
    double heading = std::fmod(eye.getHeading() + dx, 360.0);
    // fmod keeps the sign of its input: 5 - 10 gives -5, which becomes 355.
    if (heading < 0.0) heading += 360.0;
    eye.setHeading(heading);
    eye.setPitch(std::clamp(eye.getPitch() + dy, -kMaxPitch, kMaxPitch));
    place(eye);
}

void ExamineOrbit::dolly(Viewpoint& eye, double steps)
{
    // Steps multiply, so from 100 two steps give 81 and two steps back return to 100.
    distance_ = std::max(distance_ * std::pow(0.9, steps), kMinDistance);
    place(eye);
}

void ExamineOrbit::pan(Viewpoint& eye, double dx, double dy)
{
    const double h = eye.getHeading() * kRadians;
    const double p = eye.getPitch() * kRadians;
    // The eye's right and up directions in the world.
    const std::array<double, 3> right = {std::cos(h), 0.0, std::sin(h)};
    const std::array<double, 3> up = {-std::sin(h) * std::sin(p), std::cos(p), std::cos(h) * std::sin(p)};
    // Scaling by the distance keeps the apparent shift alike near and far: dx 0.1 at distance 100
    // moves the centre 10 units.
    for (int i = 0; i < 3; ++i) centre_[i] += (right[i] * dx + up[i] * dy) * distance_;
    place(eye);
}
