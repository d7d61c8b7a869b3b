// Facet and crease-angle vertex normals of an OBJ model, and the vector
// helpers they use. No GL here.
#pragma once

#include "obj/ObjModel.h"

// out = u x v.
void glmVecCross(const float* u, const float* v, float* out);
// Divides v by its length; a vector of zero or non-finite length becomes
// (0, 0, 0), so no NaN ever leaves it.
void glmVecUnit(float* v);
float glmVecDot(const float* u, const float* v);

// One unit facet normal per triangle (index i + 1 for triangle i); a
// triangle of zero area gets (0, 0, 0).
void glmTriangleNormals(ObjModel* model);

// Vertex normals with a crease angle in degrees: at each vertex the faces
// within the angle of the reference face (the last face, in file order,
// using the vertex) share one averaged normal; every other face keeps a copy
// of its facet normal there. Normals are stored vertex by vertex. A face of
// zero area never takes part in an average. A vertex that no triangle uses
// prints "glmVertexNormals(): vertex w/o a triangle\n" on stderr.
void glmVertexNormals(ObjModel* model, float angle);
