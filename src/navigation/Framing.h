// Bringing loaded models into view: the bounding box and sphere of what is
// loaded, the eye position from which a sphere is seen whole, and the
// examine mode's orbit, dolly and pan about a centre.
#pragma once

#include <array>

class Viewpoint;

// An axis-aligned box grown point by point; empty until the first point.
struct BoundingBox {
    std::array<double, 3> min{};
    std::array<double, 3> max{};
    bool empty = true;

    void add(double x, double y, double z);
    void add(const BoundingBox& other);
};

struct BoundingSphere {
    std::array<double, 3> centre{};
    double radius = 0.0;
};

// The sphere around the box: its centre and half its diagonal.
BoundingSphere sphereAround(const BoundingBox& box);

// The unit direction the eye looks along for a heading (degrees, 0 faces -z,
// growing clockwise seen from above) and pitch (degrees, positive up).
std::array<double, 3> viewDirection(double heading, double pitch);

// The distance from which a sphere of `radius` fits a perspective view of
// vertical field of view `fovY` degrees and aspect width / height, with a
// margin of `margin` (1.1 leaves a tenth of the half-view free).
double framingDistance(double radius, double fovY, double aspect, double margin = 1.1);

// The eye position on the line through the centre along the view direction,
// framingDistance away, looking at the centre.
std::array<double, 3> framingEye(const BoundingSphere& sphere, double heading, double pitch,
                                 double fovY, double aspect);

// The examine mode: the eye circles a centre at a distance, keeping its
// heading and pitch pointed at it.
class ExamineOrbit {
public:
    void setCentre(const std::array<double, 3>& centre, double distance);
    const std::array<double, 3>& centre() const { return centre_; }
    double distance() const { return distance_; }

    // Turns the eye about the centre: heading by dx, pitch by dy degrees
    // (pitch held within +-89 degrees).
    void orbit(Viewpoint& eye, double dx, double dy) const;
    // Moves toward (steps > 0) or away from the centre, a tenth of the
    // distance per step; never closer than a thousandth of a unit.
    void dolly(Viewpoint& eye, double steps);
    // Shifts centre and eye across the view: dx right, dy up, in fractions
    // of the distance.
    void pan(Viewpoint& eye, double dx, double dy);
    // The centre becomes the point the eye looks at, at the same distance.
    void syncToEye(const Viewpoint& eye);
    // Puts the eye at the distance from the centre along its view direction.
    void place(Viewpoint& eye) const;

private:
    std::array<double, 3> centre_{};
    double distance_ = 100.0;
};
