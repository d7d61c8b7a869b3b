// Immediate-mode drawing of an OBJ model, and the box outline the octree
// uses. The only OBJ source that calls GL.
#pragma once

#include <vector>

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

// glmDraw, except for the groups whose material has a GL texture in
// `textures` (one name per material, 0 = none) while the model has texture
// coordinates: their triangles with texture coordinates at every corner are
// drawn with that texture bound and GL_TEXTURE_2D enabled (white as the
// current colour under ModeColor), their other triangles untextured in the
// material's colour. Expects GL_TEXTURE_2D disabled and leaves it so; the
// texture binding is left changed.
void glmDrawTextured(ObjModel* model, unsigned mode, const std::vector<unsigned>& textures);

// The vertex arrays that draw what glmDraw(model, ModeSmooth | ModeColor)
// draws, with the same normals, positions and colours: the triangles of all
// groups of one material as one run (in the order the materials are first
// met, each run's groups in list order), each shared corner once a run.
// When some group names no material, one run per group in list order.
// Returns false, with `arrays` not ready, when the model does not suit (no
// normals or materials, or a normal index shared by two positions); the
// caller then uses glmDraw.
bool glmMakeSmoothColourArrays(const ObjModel* model, ObjDrawArrays& arrays);
// Draws the model from arrays glmMakeSmoothColourArrays made for it (nothing
// when they are not ready): one glDrawElements per run, leaving the same
// current colour and GL_COLOR_MATERIAL as glmDraw (the current normal
// afterwards is GL's choice) and the client array states as it found them.
// With `buffers`, from GL buffers holding the arrays where the context has
// them (made at the first such drawing in it), no buffer left bound.
void glmDrawSmoothColourArrays(const ObjModel* model, const ObjDrawArrays& arrays, GlBufferSet* buffers = nullptr);
