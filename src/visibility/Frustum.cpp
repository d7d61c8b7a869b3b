#include "visibility/Frustum.h"

#include <cmath>

Frustum::Frustum() = default;
Frustum::~Frustum() = default;

void Frustum::extractFrom(const float proj[16], const float modl[16])
{
    // clip = projection x modelview, in GL's column-major layout.
    float clip[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            clip[i * 4 + j] = modl[i * 4 + 0] * proj[0 * 4 + j] + modl[i * 4 + 1] * proj[1 * 4 + j] +
                              modl[i * 4 + 2] * proj[2 * 4 + j] + modl[i * 4 + 3] * proj[3 * 4 + j];
        }
    }

    // Row r of the clip matrix is clip[r], clip[4 + r], clip[8 + r], clip[12 + r];
    // each plane is row 3 plus or minus row 0, 1 or 2.
    auto makePlane = [&clip](int row, float sign) {
        FrustumPlane p;
        p.a = clip[3] + sign * clip[row];
        p.b = clip[7] + sign * clip[4 + row];
        p.c = clip[11] + sign * clip[8 + row];
        p.d = clip[15] + sign * clip[12 + row];
        return p;
    };
    planes_[Right] = makePlane(0, -1.0f);
    planes_[Left] = makePlane(0, 1.0f);
    planes_[Bottom] = makePlane(1, 1.0f);
    planes_[Top] = makePlane(1, -1.0f);
    planes_[Far] = makePlane(2, -1.0f);
    planes_[Near] = makePlane(2, 1.0f);

    for (FrustumPlane& p : planes_) {
        float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        // A degenerate matrix gives a plane without a normal; dividing it by
        // zero would turn every later test into NaN comparisons.
        if (length == 0.0f) continue;
        p.a /= length;
        p.b /= length;
        p.c /= length;
        p.d /= length;
    }
}

int Frustum::classifySphere(const float center[3], float radius) const
{
    for (const FrustumPlane& p : planes_) {
        float dist = p.a * center[0] + p.b * center[1] + p.c * center[2] + p.d;
        if (dist <= -radius) return 0;
        // The first crossing plane decides, without looking at the others.
        if (std::fabs(dist) <= radius) return 2;
    }
    return 1;
}

bool Frustum::boxVisible(const float center[3], float halfSize) const
{
    for (const FrustumPlane& p : planes_) {
        bool anyInside = false;
        for (int corner = 0; corner < 8 && !anyInside; ++corner) {
            float x = center[0] + ((corner & 4) ? halfSize : -halfSize);
            float y = center[1] + ((corner & 2) ? halfSize : -halfSize);
            float z = center[2] + ((corner & 1) ? halfSize : -halfSize);
            anyInside = p.a * x + p.b * y + p.c * z + p.d >= 0.0f;
        }
        if (!anyInside) return false;
    }
    return true;
}
