// The six planes of the current view volume, taken from the GL projection
// and modelview matrices, in world coordinates after the eye transform.
#pragma once

#include <array>

struct FrustumPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

class Frustum {
public:
    enum Plane { Right, Left, Bottom, Top, Far, Near };

    Frustum();
    virtual ~Frustum();

    // Reads both matrices with glGetFloatv and recomputes the planes.
    void extract();
    // The same from matrices given in GL's column order (no GL needed).
    void extractFrom(const float projection[16], const float modelview[16]);

    // 0 outside, 1 inside, 2 crossing (the first crossing plane decides).
    int classifySphere(const float center[3], float radius) const;
    // False when the cube is certainly outside.
    bool boxVisible(const float center[3], float halfSize) const;

    const FrustumPlane& plane(int index) const { return planes_.at(index); }

private:
    std::array<FrustumPlane, 6> planes_{};
};
