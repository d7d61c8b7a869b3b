// STUB
#include "obj/ObjModel.h"
void glmFreeModel(ObjModel*) {}
