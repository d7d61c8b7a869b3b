// The one part of the frustum that talks to GL: reading the current matrices.
// Kept apart so that the plane arithmetic builds and is tested without GL.
#include "visibility/Frustum.h"

#include <GL/gl.h>

void Frustum::extract()
{
    float proj[16];
    float modl[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, modl);
    extractFrom(proj, modl);
}
