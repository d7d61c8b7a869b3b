// The colour maps of an OBJ model as GL textures, owned by the model's slot:
// made when the model is loaded, deleted when the slot lets it go.
#pragma once

struct ObjModel;

// When the model has texture coordinates and some material names a colour
// map, reads each distinct map file once, however its path is spelled (by
// canonical path; TextureTable::uploadFile), and fills
// model->materialTextures, one GL name per material (0 = none); materials of
// one file share its GL name. A map that cannot be read, or that would take
// the model's maps past TextureTable::kMaxDocumentTexels, is named once on
// stderr and its materials keep their diffuse colour. Leaves
// materialTextures empty when no map was read, so the model is drawn exactly
// as an untextured one. Returns the number of map files read. Context
// current.
int loadModelTextures(ObjModel* model);

// Deletes the model's GL textures and empties materialTextures.
void releaseModelTextures(ObjModel* model);
