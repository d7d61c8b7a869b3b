// Bringing loaded models into view: the bounding box and sphere of what is
// loaded, the way its triangles face and the heading that sees their front,
// the eye position from which a sphere is seen whole, the key step after
// framing, and the examine mode's orbit, dolly and pan about a centre.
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

// Which way a set of triangles faces: the sum of their area vectors (half
// the cross product of b - a and c - a, pointing out of the side from which
// the corners a, b, c run counter-clockwise, the side drawing shows) and the
// sum of their areas. A closed surface sums to no vector at all, a one-sided
// plane to its area along its normal.
struct FacingSum {
    std::array<double, 3> vector{};
    double area = 0.0;

    // A triangle whose corners are not all finite adds nothing.
    void addTriangle(const float* a, const float* b, const float* c);
    void add(const FacingSum& other);
};

// The heading (degrees) from which framing at `pitch` looks at triangles of
// `facing`: the one that sees most of their front, counting the area seen
// from the front less the area seen from behind (minus the dot product of
// the vector with the view direction). It is taken when it sees more than a
// tenth of the total area more than `eyeSideHeading` does; otherwise, as for
// a closed model, which looks the same from every side, `eyeSideHeading` is
// returned unchanged. The new heading is in [0, 360).
double framingHeading(const FacingSum& facing, double eyeSideHeading, double pitch);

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

// The key step after framing from `distance` (the framing distance): a key
// held down (X repeats it about 25 times a second after 0.66 s) carries the
// eye the whole way in a little over two seconds, to the near side of the
// framed sphere in under two.
double framedKeyStep(double distance);

// The examine mode: the eye circles a centre, keeping where the centre
// stands in the view. The centre is kept as an offset from the eye along
// the eye's own right, up and forward directions, so that turning the eye
// about it turns the view about it, wherever in the view it is.
class ExamineOrbit {
public:
    // The centre straight ahead of the eye at `distance`.
    void setCentre(const std::array<double, 3>& centre, double distance);
    const std::array<double, 3>& centre() const { return centre_; }
    // From the eye to the centre.
    double distance() const;

    // Turns the eye about the centre: heading by dx, pitch by dy degrees
    // (pitch held within +-89 degrees).
    void orbit(Viewpoint& eye, double dx, double dy);
    // Moves toward (steps > 0) or away from the centre, a tenth of the
    // distance per step; never closer than a thousandth of a unit.
    void dolly(Viewpoint& eye, double steps);
    // Shifts centre and eye across the view: dx right, dy up, in fractions
    // of the distance.
    void pan(Viewpoint& eye, double dx, double dy);
    // Before a drag or a wheel turn. While the eye stands where the orbit
    // last put it, nothing changes. When it has moved since (keys, the
    // flight view), the centre is taken again, the eye staying where it is:
    // `model` (the loaded model's centre, when given) if it lies ahead
    // within 30 degrees of the view direction, so that the orbit is about
    // the model wherever it stands in the view; otherwise the point of the
    // view ray nearest to `model` when that is ahead; otherwise the point
    // straight ahead at the last distance.
    void syncToEye(const Viewpoint& eye, const std::array<double, 3>* model = nullptr);
    // True when the eye is not where the orbit last put it.
    bool eyeMoved(const Viewpoint& eye) const;
    // Puts the eye where the centre stands at its offset from it.
    void place(Viewpoint& eye);

private:
    void remember(const Viewpoint& eye);

    std::array<double, 3> centre_{};
    // The centre seen from the eye: along its right, up, forward directions.
    std::array<double, 3> offset_{0.0, 0.0, 100.0};
    // Where place() last put the eye; not valid before the first place().
    bool placed_ = false;
    std::array<float, 3> placedPosition_{};
    double placedHeading_ = 0.0;
    double placedPitch_ = 0.0;
};
