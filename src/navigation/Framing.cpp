/*
 * Works out where the eye must stand to show a model, then lets it circle, approach and slide
 * about a centre. Points and triangles are gathered into a box and a facing sum, from which the
 * free functions derive heading, distance and position without touching an eye. ExamineOrbit keeps
 * a centre in world coordinates and an offset in the eye's own axes; its moves change the angles,
 * the offset or the centre, and place() then derives the eye's position. When something else has
 * moved the eye, syncToEye must run before the next move, or place() would pull the eye back to
 * the old offset.
 */
#include "navigation/Framing.h"

#include <algorithm>
#include <cmath>

#include "navigation/Entity.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// More exact than kDegToRad in Entity.h, so the code here starts from the eye's degrees and not
// from its stored radians, which would give slightly different directions.
constexpr double kRadians = kPi / 180.0;
// Short of 90, where the view direction loses its horizontal part.
constexpr double kMaxPitch = 89.0;
constexpr double kMinDistance = 0.001;
// A heading that sees more of the front than the eye's side must gain this
// fraction of the total area, so that a model seen about as well from the
// eye's side (a closed one, a wall seen a little askew) keeps that side.
constexpr double kFacingMargin = 0.1;
// Key presses that carry the eye over the framing distance.
constexpr double kFramedStepsIn = 40.0;
// The model's centre is orbited while it lies this close to the view
// direction (degrees): about the half width of the view.
constexpr double kModelConeDegrees = 30.0;

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The eye's right, up and forward directions in the world.
std::array<std::array<double, 3>, 3> eyeAxes(const Viewpoint& eye)
{
    // The three axes are unit length and mutually perpendicular, so dot products give an offset's
    // components and place() can undo them with a plain sum. Heading 0 and pitch 0 give (1, 0, 0),
    // (0, 1, 0) and (0, 0, -1). Roll is left out.
    const double h = eye.getHeading() * kRadians;
    const double p = eye.getPitch() * kRadians;
    return {{{std::cos(h), 0.0, std::sin(h)},
             {-std::sin(h) * std::sin(p), std::cos(p), std::cos(h) * std::sin(p)},
             viewDirection(eye.getHeading(), eye.getPitch())}};
}

}  // namespace

void BoundingBox::add(double x, double y, double z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const double p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // The first point sets both ends, since the zero defaults are no real bounds: 5 then 7
        // gives 5 to 7, not 0 to 7.
        if (empty || p[i] < min[i]) min[i] = p[i];
        if (empty || p[i] > max[i]) max[i] = p[i];
    }
    empty = false;
}

void BoundingBox::add(const BoundingBox& other)
{
    // The zero corners of an empty box would pull the origin in.
    if (other.empty) return;
    add(other.min[0], other.min[1], other.min[2]);
    add(other.max[0], other.max[1], other.max[2]);
}

void FacingSum::addTriangle(const float* a, const float* b, const float* c)
{
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    // Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 0.5), whose length is the area 0.5.
    const std::array<double, 3> half = {0.5 * (u[1] * v[2] - u[2] * v[1]), 0.5 * (u[2] * v[0] - u[0] * v[2]),
                                        0.5 * (u[0] * v[1] - u[1] * v[0])};
    const double area = std::sqrt(dot(half, half));
    // Tested before either sum changes: a single NaN would stay in them for good.
    if (!std::isfinite(area)) return;
    for (int i = 0; i < 3; ++i) vector[i] += half[i];
    this->area += area;
}

void FacingSum::add(const FacingSum& other)
{
    for (int i = 0; i < 3; ++i) vector[i] += other.vector[i];
    area += other.area;
}

double framingHeading(const FacingSum& facing, double eyeSideHeading, double pitch)
{
    if (!(facing.area > 0.0) || !std::isfinite(facing.area)) return eyeSideHeading;
    // -vector . viewDirection(h, pitch) is largest where the horizontal part
    // of the view direction points against the vector's.
    double best = std::atan2(-facing.vector[0], facing.vector[2]) / kRadians;
    const auto frontSeen = [&](double heading) { return -dot(facing.vector, viewDirection(heading, pitch)); };
    // For vector (5, 0, 0), area 5, pitch 0 and an eye side of 90, best is -90: it sees 5 against
    // -5, a gain of 10 over the required 0.5, and 270 is returned. The negated test keeps the
    // eye's side when a value is NaN.
    if (!(frontSeen(best) - frontSeen(eyeSideHeading) > kFacingMargin * facing.area)) return eyeSideHeading;
    if (best < 0.0) best += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which is outside the range.
    return best >= 360.0 ? 0.0 : best;
}

BoundingSphere sphereAround(const BoundingBox& box)
{
    BoundingSphere sphere;
    if (box.empty) return sphere;
    double squared = 0.0;
    for (int i = 0; i < 3; ++i) {
        sphere.centre[i] = 0.5 * (box.min[i] + box.max[i]);
        // Half edges of 1, 2 and 2 give a radius of 3.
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
    // Aspect scales the tangent, not the angle. With fovY 90 and aspect 0.5, halfX is about 26.6
    // degrees against 45, so radius 10 and margin 1.1 give 11 / 0.447, about 24.6. An aspect that
    // is not positive counts as square.
    const double halfX = std::atan(std::tan(halfY) * (aspect > 0.0 ? aspect : 1.0));
    const double half = std::min(halfX, halfY);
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

double framedKeyStep(double distance)
{
    return distance / kFramedStepsIn;
}

void ExamineOrbit::setCentre(const std::array<double, 3>& centre, double distance)
{
    centre_ = centre;
    offset_ = {0.0, 0.0, std::max(distance, kMinDistance)};
    // place() has to follow: a syncToEye before it would count the eye as moved and take a centre
    // anew.
    placed_ = false;
}

double ExamineOrbit::distance() const
{
    return std::sqrt(dot(offset_, offset_));
}

void ExamineOrbit::remember(const Viewpoint& eye)
{
    placed_ = true;
    // Read back from the eye because setPosition rounds to float; the unrounded values would make
    // eyeMoved report a move that never happened.
    placedPosition_ = {eye.getX(), eye.getY(), eye.getZ()};
    placedHeading_ = eye.getHeading();
    placedPitch_ = eye.getPitch();
}

bool ExamineOrbit::eyeMoved(const Viewpoint& eye) const
{
    return !placed_ || placedPosition_ != std::array<float, 3>{eye.getX(), eye.getY(), eye.getZ()} ||
           placedHeading_ != eye.getHeading() || placedPitch_ != eye.getPitch();
}

void ExamineOrbit::syncToEye(const Viewpoint& eye, const std::array<double, 3>* model)
{
    if (!eyeMoved(eye)) return;
    const std::array<double, 3> position = {eye.getX(), eye.getY(), eye.getZ()};
    const std::array<std::array<double, 3>, 3> axes = eyeAxes(eye);
    if (model) {
        const std::array<double, 3> toModel = {(*model)[0] - position[0], (*model)[1] - position[1],
                                               (*model)[2] - position[2]};
        const double length = std::sqrt(dot(toModel, toModel));
        const double ahead = dot(toModel, axes[2]);
        // ahead is length times the cosine of the angle off the view direction: 90 of 100 passes
        // the bound of 86.6, being about 26 degrees off.
        if (length > kMinDistance && ahead >= length * std::cos(kModelConeDegrees * kRadians)) {
            centre_ = *model;
            offset_ = {dot(toModel, axes[0]), dot(toModel, axes[1]), ahead};
            remember(eye);
            return;
        }
        if (ahead > kMinDistance) offset_ = {0.0, 0.0, ahead};
        else offset_ = {0.0, 0.0, distance()};
    } else {
        offset_ = {0.0, 0.0, distance()};
    }
    // The offset is purely forward here, so the centre lies on the view ray and a place() now
    // would leave the eye where it stands.
    for (int i = 0; i < 3; ++i) centre_[i] = position[i] + axes[2][i] * offset_[2];
    remember(eye);
}

void ExamineOrbit::place(Viewpoint& eye)
{
    // Built from the eye's present angles, so orbit() turns the eye first. Centre (0, 0, 0),
    // offset (0, 0, 10), heading 90 and pitch 0 put the eye at (-10, 0, 0).
    const std::array<std::array<double, 3>, 3> axes = eyeAxes(eye);
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = centre_[i] - axes[0][i] * offset_[0] - axes[1][i] * offset_[1] - axes[2][i] * offset_[2];
    eye.setPosition(p[0], p[1], p[2]);
    remember(eye);
}

void ExamineOrbit::orbit(Viewpoint& eye, double dx, double dy)
{
    // setHeading corrects by one turn only: 350 plus a dx of 740 would stay at 730 there, while
    // fmod gives 10.
    double heading = std::fmod(eye.getHeading() + dx, 360.0);
    if (heading < 0.0) heading += 360.0;
    eye.setHeading(heading);
    eye.setPitch(std::clamp(eye.getPitch() + dy, -kMaxPitch, kMaxPitch));
    place(eye);
}

void ExamineOrbit::dolly(Viewpoint& eye, double steps)
{
    const double current = distance();
    // Two steps in from 100 give 81, one step out about 111.
    const double wanted = std::max(current * std::pow(0.9, steps), kMinDistance);
    // All three components shrink alike, so the centre keeps its direction in the view; a zero
    // offset has no direction and is set straight ahead.
    if (current > 0.0)
        for (double& component : offset_) component *= wanted / current;
    else
        offset_ = {0.0, 0.0, wanted};
    place(eye);
}

void ExamineOrbit::pan(Viewpoint& eye, double dx, double dy)
{
    const std::array<std::array<double, 3>, 3> axes = eyeAxes(eye);
    const double d = distance();
    // The offset stays, so place() shifts the eye by the same vector: dx 0.1 at distance 50 moves
    // both 5 units to the right.
    for (int i = 0; i < 3; ++i) centre_[i] += (axes[0][i] * dx + axes[1][i] * dy) * d;
    place(eye);
}
