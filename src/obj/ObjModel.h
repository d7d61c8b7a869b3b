// STUB header: the OBJ model structure and its glm functions.
#pragma once

struct ObjModel;
void glmFreeModel(ObjModel* model);
