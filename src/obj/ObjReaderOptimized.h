// The OBJ reader of the octree path: the plain reader's passes, then one
// triangle record per triangle for the root Octree, a cube around the model,
// the octree's leaf size from the model's volume, and the vertex arrays that
// go with the corner indices the octree gathers.
#pragma once

#include <string>

#include "base/LoadOutcome.h"
#include "obj/ObjModel.h"
#include "obj/ObjSource.h"

class Octree;

// Reads the file as glmReadOBJNotOptimized does, with glmDataPassOptimized
// as its data pass; a file that cannot be opened prints
// "glmReadOBJOptimized() failed: can't open data file \"%s\".\n" on stderr.
// On success `tree` is rebuilt from the model with the model's
// octreeLeafSize; on failure (null) the tree may have been rebuilt only when
// the file changed while it was read. The caller owns the model.
ObjModel* glmReadOBJOptimized(const std::string& path, Octree& tree);
// glmReadOBJOptimized with its outcome, as readObjCommon (obj/ObjReader.h)
// gives it; `model` takes the model or null.
LoadOutcome readObjOptimized(const std::string& path, Octree& tree, ObjModel*& model);

// The data pass of the octree path: glmDataPassTriangles, then, walking the
// groups newest first, the records (model->octreeTriangles, numbered in that
// order), cornerPositions and cornerColors (3 floats per entry, indexed by
// normal index; entry 0 unused), the group and model bounds; the model's
// bounds become a cube grown from the box (upward in y, evenly in x and z);
// octreeLeafSize = trunc((dx * dy * dz * 0.01)^(1/3)) of the box before the
// cube; `tree` built with it; the records released. Returns 1, or 0 when
// glmDataPassTriangles refuses the file (nothing else is then changed) or
// the groups name triangles, corners or materials the model lacks (the
// reason given to source.refuse).
//
// A normal index shared by corners of groups with different diffuse colours
// is split so that every corner's colour is its own group's: the other
// groups' corners get a copy of that normal under a new index. A model with
// texture coordinates whose materials name colour maps is split further, so
// that each index has one texture coordinate and one material; it gets
// cornerTexCoords and cornerMaterials.
int glmDataPassOptimized(ObjModel* model, ObjSource& source, Octree& tree);
