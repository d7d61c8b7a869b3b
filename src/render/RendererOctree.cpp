// STUB: the optimized OBJ slot and its octree.
#include "render/Renderer.h"

void Renderer::loadModel(const std::string&) {}
ObjModel* Renderer::readOctreeModel(const std::string&) { return nullptr; }
void Renderer::releaseOctreeModel() {}
void Renderer::drawOctreeModel() {}
