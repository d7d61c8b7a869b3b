// The triangle octree of the optimized OBJ model: cells culled against the
// view frustum, leaves gathering their triangles' corner indices by size
// class and distance into the renderer's frame-wide index list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Frustum;

// The 56-byte record in which the optimized reader hands triangles over.
struct OctreeTriangle {
    std::int32_t corner[3];   // indices into the model's cornerPositions
    float position[3][3];     // x, y, z of corners 0, 1, 2
    float area;               // Heron's product, written by the leaf
    std::int32_t ordinal;     // position in the reader's array
};
static_assert(sizeof(OctreeTriangle) == 56, "OctreeTriangle is a 56-byte record");

class Octree {
public:
    Octree();
    virtual ~Octree();

    // Builds this node (the root replaces its whole earlier tree) from a copy
    // of the records, in the cube given. Returns 1.
    int build(int count, const OctreeTriangle* tris, float minX, float minY, float minZ,
              float maxX, float maxY, float maxZ);
    // Gathers what is visible for the frame. Returns 1.
    int draw(const Frustum& frustum, int frame, bool testChildren);

    // The counters shared by the whole tree.
    static void resetFrameCounters();
    static int getTrianglesInView();
    static int getNodesInView();
    static int gatheredIndexCount();

    bool isLeaf() const { return isLeaf_; }
    int triangleCount() const { return triangleCount_; }
    const Octree* child(int k) const { return children_.at(k).get(); }
    int childCount(int k) const { return childCounts_.at(k); }
    const std::vector<std::int32_t>& classIndices(int sizeClass) const { return classIndices_.at(sizeClass); }
    float halfSize() const { return halfSize_; }
    float radius() const { return radius_; }
    const float* center() const { return center_; }

private:
    int lastFrame_ = 0;
    std::vector<OctreeTriangle> triangles_;
    float minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0, minZ_ = 0, maxZ_ = 0;
    float center_[3] = {0, 0, 0};
    float halfSize_ = 0;
    float radius_ = 0;
    int triangleCount_ = 0;
    std::array<std::unique_ptr<Octree>, 8> children_;
    bool isLeaf_ = false;
    std::array<int, 8> childCounts_{};
    std::array<std::vector<std::int32_t>, 4> classIndices_;
};
