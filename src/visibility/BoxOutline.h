// The outline the octree draws around each leaf it gathers, when asked to.
#pragma once

// Outline of the box from (x0, y0, z0) to (x1, y1, z1) in blue; leaves
// lighting on and the current colour blue.
void drawBoxOutline(float x0, float y0, float z0, float x1, float y1, float z1);
