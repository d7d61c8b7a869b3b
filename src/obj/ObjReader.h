// The OBJ reader, plain path, and the pieces the optimized reader reuses.
//
// Names for both readers:
//   glmReadOBJNotOptimized(path)              the plain reader
//   glmReadOBJCommon(path, caller, dataPass)  file into memory, new model,
//                                             first pass, triangle limit,
//                                             allocation, then `dataPass`
//   readObjCommon, readObjPlain               the same, with their outcome
//   glmFirstPass(model, source)               counts, MTL, group arrays
//   glmDataPass(model, source)                = glmDataPassTriangles, then
//                                               glmDataPassBounds
//   glmDataPassTriangles(model, source)       vertices, faces, groups, then
//                                             facet and vertex normals
//   glmDataPassBounds(model)                  group and model boxes
//   ObjSource (obj/ObjSource.h)               the file's text and cursor
//
// An optimized reader is glmReadOBJCommon(path, "glmReadOBJOptimized", pass)
// with a pass that calls glmDataPassTriangles and then does its own walk.
#pragma once

#include <functional>
#include <string>

#include "base/LoadOutcome.h"
#include "obj/ObjModel.h"
#include "obj/ObjSource.h"

// More triangles than this and a file is refused, unless the limit is set
// otherwise.
constexpr unsigned kObjMaxTriangles = 500000;
// The highest limit there can be: three corner indices of every triangle
// within what an int counts.
constexpr unsigned kObjHighestTriangleLimit = 715827882;  // INT_MAX / 3

// The triangle limit of every OBJ reader (plain, octree, actor, vehicle):
// kObjMaxTriangles until set. A value of 0 or above kObjHighestTriangleLimit
// is taken as the nearest of the two ends (1 or the highest). The limit is
// the process's, read at each load.
void setObjTriangleLimit(unsigned limit);
unsigned objTriangleLimit();

// A data pass: fills the arrays the first pass sized. Returns 1, or 0 to
// refuse the file (it has then printed why on stderr and given the reason
// to source.refuse).
using ObjDataPassFn = std::function<int(ObjModel* model, ObjSource& source)>;

// Reads the OBJ file into a new model, or returns null:
// - the file cannot be opened: "<caller>() failed: can't open data file
//   \"<path>\".\n" on stderr;
// - more than objTriangleLimit() (500000 by default) triangles: the message
//   box of glmFirstPass;
// - `dataPass` returns 0.
// Steps: model with `path`; glmFirstPass; vertices (count + 1 entries) and
// triangles allocated, normals and texCoords only when the file has any;
// source rewound; `dataPass`. The caller owns the model (glmFreeModel).
// - the file shrank while it was read, or memory ran out: nothing is
//   reported.
// readObjCommon says which of them it was.
ObjModel* glmReadOBJCommon(const std::string& path, const char* callerName,
                           const ObjDataPassFn& dataPass);

// glmReadOBJCommon with its outcome. Loaded, with the triangles read, when
// `model` takes a model (the caller owns it; a model without triangles is
// loaded all the same); else `model` is null and the outcome
// - failed with kCannotOpenReason, kFileChangedReason or kOutOfMemoryReason
//   (base/LoadFailure.h), no box shown;
// - refused with "more than 500000 triangles" (the limit), glmFirstPass's
//   box shown;
// - refused with the data pass's reason ("face 3 on line 7 names vertex 9
//   of 4"), no box shown.
LoadOutcome readObjCommon(const std::string& path, const char* callerName, const ObjDataPassFn& dataPass,
                          ObjModel*& model);

// glmReadOBJCommon with "glmReadOBJNotOptimized" and glmDataPass.
ObjModel* glmReadOBJNotOptimized(const std::string& path);
// readObjCommon with "glmReadOBJNotOptimized" and glmDataPass.
LoadOutcome readObjPlain(const std::string& path, ObjModel*& model);

// Counts vertices, normals, texture coordinates, triangles (n - 2 per face
// of n corners) and each group's triangles from the cursor on; reads the
// material libraries (or "dummy.mtl"). An unknown v-token prints
// "glmFirstPass(): Unknown token \"%s\".\n" on stdout and its line is
// skipped. Returns 0 after showing the "Max number of triangles exceeded"
// box (caption "TestViewer", error icon, no owner) when there are more than
// objTriangleLimit() triangles, the box and the reason ("more than 500000
// triangles", given to source.refuse) naming the limit; otherwise sizes every group's triangle array, sets group
// counts back to 0 and returns 1.
int glmFirstPass(ObjModel* model, ObjSource& source);

// Steps 1 to 3 of the data pass, from the cursor on: stores vertices,
// normals, texture coordinates, triangles (fans) and group membership with
// each group's material, then glmTriangleNormals and glmVertexNormals(30).
// Relative (negative) indices count back from the entries read so far. An
// index of 0 or beyond what the file defines refuses the file: one line on
// stderr naming the file, line and index, the reason to source.refuse
// ("face 3 on line 7 names vertex 9 of 4": the face's ordinal in the file,
// the line, what the index names and how many of those the file defines, or
// for a negative index "of the 2 before it", the ones read before the
// corner), and 0 is returned. First and second pass not meeting the same
// faces (the file changed) also returns 0, with kFileChangedReason.
int glmDataPassTriangles(ObjModel* model, ObjSource& source);

// How many parts at once the passes of the last read took the text in, the
// fewer of the first pass's and the data pass's: 1 when one read in order (a
// small file, or parts that did not join up exactly).
unsigned objLastReadParts();

// Step 4: each group's box around its triangles' corners (zero box when it
// has none) and the model's box, which starts at the origin.
void glmDataPassBounds(ObjModel* model);

// glmDataPassTriangles, then glmDataPassBounds. Returns 1 or 0 as the first.
int glmDataPass(ObjModel* model, ObjSource& source);
