/*
 * Draws the box's six faces as immediate-mode quads rasterised as lines, so only edges appear and
 * the inside stays see-through. It needs a current GL context; the caller's matrices place the
 * corners.
 */
#include "visibility/BoxOutline.h"

#include <GL/gl.h>

#include "base/GlStateGuard.h"

void drawBoxOutline(float x0, float y0, float z0, float x1, float y1, float z1)
{
    // Lit vertices would normally take their colour from material and lights, not the blue set
    // next.
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.0f, 1.0f);
    GlStateGuard polygonMode;  // popped on return; GL_LIGHTING is not in the group
    // Saved before the mode changes, so the pop restores the caller's mode.
    polygonMode.pushAttrib(GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    glNormal3f(-1.0f, 0.0f, 0.0f);
    glVertex3f(x0, y0, z0);
    glVertex3f(x0, y0, z1);
    glVertex3f(x0, y1, z1);
    glVertex3f(x0, y1, z0);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(x0, y0, z1);
    glVertex3f(x1, y0, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x0, y1, z1);
    glNormal3f(1.0f, 0.0f, 0.0f);
    glVertex3f(x1, y0, z1);
    glVertex3f(x1, y0, z0);
    glVertex3f(x1, y1, z0);
    glVertex3f(x1, y1, z1);
    glNormal3f(0.0f, 0.0f, -1.0f);
    glVertex3f(x1, y0, z0);
    glVertex3f(x0, y0, z0);
    glVertex3f(x0, y1, z0);
    glVertex3f(x1, y1, z0);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glVertex3f(x0, y1, z0);
    glVertex3f(x0, y1, z1);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y1, z0);
    // This normal stays current after the call.
    glNormal3f(0.0f, -1.0f, 0.0f);
    glVertex3f(x0, y0, z0);
    glVertex3f(x0, y0, z1);
    glVertex3f(x1, y0, z1);
    glVertex3f(x1, y0, z0);
    glEnd();
    glEnable(GL_LIGHTING);
}
