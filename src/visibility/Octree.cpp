// STUB
#include "visibility/Octree.h"
Octree::Octree() = default;
Octree::~Octree() = default;
int Octree::build(int, const OctreeTriangle*, float, float, float, float, float, float) { return 1; }
int Octree::draw(const Frustum&, int, bool) { return 1; }
void Octree::resetFrameCounters() {}
int Octree::getTrianglesInView() { return 0; }
int Octree::getNodesInView() { return 0; }
int Octree::gatheredIndexCount() { return 0; }
