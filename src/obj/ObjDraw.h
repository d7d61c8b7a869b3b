// Immediate-mode drawing of an OBJ model, and the box outline the octree
// uses. The only OBJ source that calls GL.
#pragma once

#include "obj/ObjModel.h"

// Bits of the glmDraw mode.
constexpr unsigned ModeFlat = 1;      // one facet normal per triangle
constexpr unsigned ModeSmooth = 2;    // one vertex normal per corner
constexpr unsigned ModeTexture = 4;   // one texture coordinate per corner
constexpr unsigned ModeColor = 8;     // group diffuse colour as current colour
constexpr unsigned ModeMaterial = 16; // group's full material

// Draws the model's groups, newest first, as GL_TRIANGLES. Requested modes
// whose data is missing (or that clash) are dropped with a "glmDraw()
// warning: ..." line on stdout. Binds no texture. Triangles whose indices
// fall outside the model's arrays are skipped.
void glmDraw(ObjModel* model, unsigned mode);

// Outline of the box from (x0, y0, z0) to (x1, y1, z1) in blue; leaves
// lighting on and the current colour blue.
void drawBoxOutline(float x0, float y0, float z0, float x1, float y1, float z1);
