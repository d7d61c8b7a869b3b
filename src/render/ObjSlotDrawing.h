// How an OBJ slot's model is drawn, prepared once as it is loaded (a loaded
// model does not change): vertex arrays for a model without colour maps, a
// display list for one with them. Its colour maps are read at load and
// deleted with it. Context current.
#pragma once

struct ObjModel;

// Smooth shading with material colours: the model's arrays when it has them,
// its colour maps when it has those, else glmDraw.
void drawObjWithMaps(ObjModel* model);

// Reads the model's colour maps. A model without them gets its vertex arrays,
// each shared corner once, drawn every frame with one glDrawElements per
// material (from GL buffers made at its first drawing, where the context has
// them: as fast to draw as a display list of the same arrays, without the
// cost of recording one). Any other model is recorded into a new display list; without a
// current GL context there is none and the model is drawn directly instead.
void prepareObjDrawing(ObjModel* model);

// Deletes the model's display list, buffers and colour maps.
void releaseObjDrawing(ObjModel* model);
