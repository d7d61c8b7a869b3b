// STUB
#include "scene/SceneModel.h"
void SceneModel::draw() {}
